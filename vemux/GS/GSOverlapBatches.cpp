// Splits a draw's primitives into batches inside which no two primitives overlap, so that a
// renderer reading its own frame buffer needs a barrier only between batches. Each primitive
// (or group of triangles known not to overlap itself) is bounded by an axis box and a box on
// the diagonals; a primitive overlaps a batch when both its boxes meet the batch's with a
// positive extent.
#include "vemux/GS/GSShapeGeometry.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSRegisterCodes.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

using namespace GSShapeGeometry;

// (x0, y0, x1, y1) in 12.4; the diagonal box holds X + Y and X - Y.
struct Box
{
  int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;

  void Add(int32_t x, int32_t y)
  {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  void Add(const Box& b)
  {
    Add(b.x0, b.y0);
    Add(b.x1, b.y1);
  }
  bool Meets(const Box& b) const
  {
    return std::min(x1, b.x1) > std::max(x0, b.x0) && std::min(y1, b.y1) > std::max(y0, b.y0);
  }
};

struct Boxes
{
  Box axis, diagonal;

  void Add(const GSDrawVertex& v)
  {
    axis.Add(v.X, v.Y);
    diagonal.Add(v.X + v.Y, v.X - v.Y);
  }
  void Add(const Boxes& b)
  {
    axis.Add(b.axis);
    diagonal.Add(b.diagonal);
  }
};

// The boxes of an axis-aligned rectangle given by its extent.
Boxes RectangleBoxes(const GSRect& r)
{
  Boxes b;
  b.axis = {r.left, r.top, r.right, r.bottom};
  b.diagonal = {r.left + r.top, r.left - r.bottom, r.right + r.bottom, r.right - r.top};
  return b;
}

class OverlapWalk
{
public:
  OverlapWalk(GSState& gs, bool record_batches, bool record_rects, float scale, uint32_t* limit, bool widen)
    : gs_(gs), record_batches_(record_batches), record_rects_(record_rects), scale_(scale), limit_(limit)
    , widen_(widen)
  {
  }

  // Adds a primitive standing for `count` primitives of the batch sizes; false when the walk
  // is over (its answer is Finish's).
  bool Add(Boxes b, uint64_t count)
  {
    for (Box* box : {&b.axis, &b.diagonal})
    {
      if (widen_)
        *box = {box->x0 - 1, box->y0 - 1, box->x1 + 1, box->y1 + 1};
      if (box->x1 == box->x0)
        box->x1++;
      if (box->y1 == box->y0)
        box->y1++;
    }
    if (batch_size_ > 0 && b.axis.Meets(acc_.axis) && b.diagonal.Meets(acc_.diagonal))
    {
      result_ = kGSPrimOverlapSome;
      if (!EndBatch(true))
        return false;
      acc_ = {};
      batch_size_ = 0;
    }
    acc_.Add(b);
    batch_size_ += count;
    return true;
  }

  GSPrimOverlap Finish()
  {
    if (!done_ && batch_size_ > 0)
      EndBatch(false);
    if (!done_ && limit_)
      *limit_ = batches_;
    return result_;
  }

  // One batch of everything, with its rectangle from the draw's position bounds.
  GSPrimOverlap SingleBatch(uint64_t count, const GSVertexRangeTracker& trace)
  {
    if (record_batches_)
      gs_.batch_sizes.push_back(count);
    else if (limit_)
      *limit_ = 1;
    if (record_rects_)
    {
      const Box box = {static_cast<int32_t>(trace.min.p[0] * 16), static_cast<int32_t>(trace.min.p[1] * 16),
                       static_cast<int32_t>(trace.max.p[0] * 16), static_cast<int32_t>(trace.max.p[1] * 16)};
      gs_.batch_rects.push_back(PixelRect(box));
    }
    return kGSPrimOverlapNone;
  }

private:
  // False when the walk stops here.
  bool EndBatch(bool by_overlap)
  {
    batches_++;
    if (record_batches_)
    {
      gs_.batch_sizes.push_back(batch_size_);
    }
    else if (limit_)
    {
      if (batches_ == *limit_)
      {
        *limit_ = batches_;
        result_ = kGSPrimOverlapSome;
        done_ = true;
        return false;
      }
    }
    else if (by_overlap)
    {
      done_ = true;
      return false;
    }
    if (record_rects_)
    {
      const int32_t* off = gs_.context->xyoffset_pair;
      const Box& a = acc_.axis;
      gs_.batch_rects.push_back(PixelRect({a.x0 - off[0], a.y0 - off[1], a.x1 - off[0], a.y1 - off[1]}));
    }
    return true;
  }

  // A 12.4 box relative to XYOFFSET in pixels, scaled, with one pixel of margin on every side.
  GSRect PixelRect(Box b) const
  {
    if (scale_ != 1.0f)
    {
      b = {static_cast<int32_t>(std::floor(static_cast<float>(b.x0) * scale_)),
           static_cast<int32_t>(std::floor(static_cast<float>(b.y0) * scale_)),
           static_cast<int32_t>(std::ceil(static_cast<float>(b.x1) * scale_)),
           static_cast<int32_t>(std::ceil(static_cast<float>(b.y1) * scale_))};
    }
    return {(b.x0 - 16) >> 4, (b.y0 - 16) >> 4, (b.x1 + 31) >> 4, (b.y1 + 31) >> 4};
  }

  GSState& gs_;
  bool record_batches_, record_rects_;
  float scale_;
  uint32_t* limit_;
  bool widen_;
  Boxes acc_;
  uint64_t batch_size_ = 0;
  uint32_t batches_ = 0;
  bool done_ = false;
  GSPrimOverlap result_ = kGSPrimOverlapNone;
};

// The groups of triangles of a triangle draw that cannot overlap themselves: strip meshes,
// fans and rectangle pairs, else single triangles.
class TriangleGroups
{
public:
  TriangleGroups(const GSDrawVertex* v, const uint16_t* idx, uint32_t n, bool merge, bool quads)
    : v_(v), idx_(idx), n_(n), merge_(merge), quads_(quads)
  {
  }

  // The group at index position i: its index count and boxes.
  uint32_t At(uint32_t i, Boxes& boxes)
  {
    if (merge_)
    {
      if (const uint32_t count = Mesh(i, boxes))
        return count;
      if (const uint32_t count = Fan(i))
      {
        boxes = BoxesOf(i, count);
        return count;
      }
    }
    if (quads_ && i + 6 <= n_)
    {
      const GSDrawVertex* tri[6];
      GatherSix(v_, idx_, i, tri);
      RectanglePair pair;
      if (FindRectanglePair(tri, Match::Position, pair))
      {
        boxes = RectangleBoxes(CornerRect(*tri[pair.corner[0]], *tri[pair.corner[1]]));
        return 6;
      }
      quads_ = false;
    }
    boxes = BoxesOf(i, 3);
    return 3;
  }

private:
  const GSDrawVertex& V(uint32_t i) const { return v_[idx_[i]]; }

  Boxes BoxesOf(uint32_t i, uint32_t count) const
  {
    Boxes b;
    for (uint32_t k = i; k < i + count; k++)
      b.Add(V(k));
    return b;
  }

  // Index count of the strip at i (at least two triangles), or 0: each next triangle starts with
  // the previous one's last two indices and puts its new vertex on the other side of their edge
  // than the vertex it drops.
  uint32_t Strip(uint32_t i) const
  {
    uint32_t j = i;
    while (j + 6 <= n_ && idx_[j + 3] == idx_[j + 1] && idx_[j + 4] == idx_[j + 2] &&
           OppositeSides(Side(V(j + 1), V(j + 2), V(j)), Side(V(j + 1), V(j + 2), V(j + 5))))
    {
      j += 3;
    }
    return j > i ? j - i + 3 : 0;
  }

  // Index count of the fan at i (at least two triangles), or 0: each next triangle keeps the
  // first index, starts with the previous one's last index and lies on the other side of their
  // shared edge.
  uint32_t Fan(uint32_t i) const
  {
    uint32_t j = i;
    while (j + 6 <= n_ && idx_[j + 3] == idx_[i] && idx_[j + 4] == idx_[j + 2] &&
           OppositeSides(Side(V(i), V(j + 2), V(j + 1)), Side(V(i), V(j + 2), V(j + 5))))
    {
      j += 3;
    }
    return j > i ? j - i + 3 : 0;
  }

  // A group of the mesh: its first index position and index count.
  struct Group
  {
    uint32_t start, count;
  };

  // A vertex of a joint: of the last appended group or the new one, counted from the group's
  // start (F, G) or from the start of its last triangle (L, M).
  enum Seq : uint8_t
  {
    F,
    L,
    G,
    M,
  };
  struct Ref
  {
    Seq seq;
    int8_t k;
  };
  struct JointCase
  {
    Ref eq1[2], eq2[2], base, end, other_last, other_new;
  };
  using Joint = JointCase[4];

  static constexpr Joint kFirstTriangles = {
    {{{F, 0}, {G, 0}}, {{F, 2}, {G, 2}}, {F, 0}, {F, 2}, {F, 1}, {G, 1}},
    {{{F, 0}, {G, 1}}, {{F, 2}, {G, 5}}, {F, 0}, {F, 2}, {F, 1}, {G, 0}},
    {{{F, 1}, {G, 0}}, {{F, 5}, {G, 2}}, {F, 1}, {F, 5}, {F, 0}, {G, 1}},
    {{{F, 1}, {G, 1}}, {{F, 5}, {G, 5}}, {F, 1}, {F, 5}, {F, 0}, {G, 0}},
  };
  static constexpr Joint kLastTriangles = {
    {{{L, 1}, {M, 1}}, {{L, -3}, {M, -3}}, {L, -3}, {L, 1}, {L, 2}, {M, 2}},
    {{{L, 1}, {M, 2}}, {{L, -3}, {M, 0}}, {L, -3}, {L, 1}, {L, 2}, {M, 1}},
    {{{L, 2}, {M, 1}}, {{L, 0}, {M, -3}}, {L, 0}, {L, 2}, {L, 1}, {M, 2}},
    {{{L, 2}, {M, 2}}, {{L, 0}, {M, 0}}, {L, 0}, {L, 2}, {L, 1}, {M, 1}},
  };
  static constexpr Joint kFirstToLast = {
    {{{F, 0}, {M, 1}}, {{F, 2}, {M, -3}}, {F, 0}, {F, 2}, {F, 1}, {M, 2}},
    {{{F, 0}, {M, 2}}, {{F, 2}, {M, 0}}, {F, 0}, {F, 2}, {F, 1}, {M, 1}},
    {{{F, 1}, {M, 1}}, {{F, 5}, {M, -3}}, {F, 1}, {F, 5}, {F, 0}, {M, 2}},
    {{{F, 1}, {M, 2}}, {{F, 5}, {M, 0}}, {F, 1}, {F, 5}, {F, 0}, {M, 1}},
  };
  static constexpr Joint kLastToFirst = {
    {{{L, 1}, {G, 0}}, {{L, -3}, {G, 2}}, {L, -3}, {L, 1}, {L, 2}, {G, 1}},
    {{{L, 1}, {G, 1}}, {{L, -3}, {G, 5}}, {L, -3}, {L, 1}, {L, 2}, {G, 0}},
    {{{L, 2}, {G, 0}}, {{L, 0}, {G, 2}}, {L, 0}, {L, 2}, {L, 1}, {G, 1}},
    {{{L, 2}, {G, 1}}, {{L, 0}, {G, 5}}, {L, 0}, {L, 2}, {L, 1}, {G, 0}},
  };

  const GSDrawVertex& Vertex(Ref r, const Group& last, const Group& next) const
  {
    const Group& g = r.seq == F || r.seq == L ? last : next;
    const uint32_t from = r.seq == F || r.seq == G ? g.start : g.start + g.count - 3;
    return V(static_cast<uint32_t>(static_cast<int32_t>(from) + r.k));
  }

  // Whether the joint holds, and on which side of it the last group lies (true: negative).
  bool JointHolds(const Joint& joint, const Group& last, const Group& next, bool& side) const
  {
    for (const JointCase& c : joint)
    {
      if (XY(Vertex(c.eq1[0], last, next)) != XY(Vertex(c.eq1[1], last, next)))
        continue;
      // Only the first case whose first equality holds is tried.
      if (XY(Vertex(c.eq2[0], last, next)) != XY(Vertex(c.eq2[1], last, next)))
        return false;
      const GSDrawVertex& base = Vertex(c.base, last, next);
      const GSDrawVertex& end = Vertex(c.end, last, next);
      const int32_t s_last = Side(base, end, Vertex(c.other_last, last, next));
      const int32_t s_new = Side(base, end, Vertex(c.other_new, last, next));
      side = s_last < 0;
      return OppositeSides(s_last, s_new);
    }
    return false;
  }

  // Strips that join side by side into one mesh.
  uint32_t Mesh(uint32_t i, Boxes& boxes)
  {
    if (i + 6 > n_)
      return 0;
    Group last;
    if (lookahead_.count && lookahead_.start == i)
    {
      last = lookahead_;
      boxes = lookahead_boxes_;
    }
    else
    {
      last = {i, Strip(i)};
      if (!last.count)
        return 0;
      boxes = BoxesOf(i, last.count);
    }
    lookahead_ = {};

    const GSDrawVertex& origin = V(i);
    uint32_t total = last.count, appends = 0, second_arrangements = 0;
    bool recorded_side = false, all_pairs = last.count == 6;
    int32_t far_x = 0, far_y = 0;
    while (i + total < n_)
    {
      const Group next = {i + total, Strip(i + total)};
      if (!next.count)
        break;
      lookahead_ = next;
      lookahead_boxes_ = BoxesOf(next.start, next.count);

      bool side1, side2;
      bool second = false;
      if (!(JointHolds(kFirstTriangles, last, next, side1) && JointHolds(kLastTriangles, last, next, side2)))
      {
        second = true;
        if (!(JointHolds(kFirstToLast, last, next, side1) && JointHolds(kLastToFirst, last, next, side2)))
          break;
      }
      // The groups must keep turning the same way.
      if (appends == 0 ? side1 != side2 : (side1 != recorded_side || side2 != recorded_side))
        break;
      const uint32_t uses = second_arrangements + (second ? 1 : 0);
      const GSDrawVertex& far = uses % 2 == 0 ? V(next.start) : V(next.start + next.count - 1);
      const int32_t dx = std::abs(far.X - origin.X), dy = std::abs(far.Y - origin.Y);
      // A mesh of quads must move away from where it started.
      const bool pairs = all_pairs && next.count == 6;
      if (appends >= 1 && pairs && !(dx > far_x || dy > far_y))
        break;

      recorded_side = (appends == 0 ? side1 : recorded_side) != second;
      second_arrangements = uses;
      all_pairs = pairs;
      far_x = std::max(far_x, dx);
      far_y = std::max(far_y, dy);
      appends++;
      boxes.Add(lookahead_boxes_);
      total += next.count;
      last = next;
      lookahead_ = {};
    }
    return total;
  }

  const GSDrawVertex* v_;
  const uint16_t* idx_;
  uint32_t n_;
  bool merge_, quads_;
  Group lookahead_{};
  Boxes lookahead_boxes_;
};

} // namespace

GSPrimOverlap GSState::BuildOverlapBatches(bool record_batches, bool record_rects, float scale, uint32_t* limit)
{
  const uint32_t cls = vertex_trace.prim_class;
  if (cls != GSPrimClass::Point && cls != GSPrimClass::Line && cls != GSPrimClass::Triangle && cls != GSPrimClass::Sprite)
    return kGSPrimOverlapUnknown;

  const bool widen = IsCoverageAlphaSupported();
  const uint32_t n = index_queue->count;
  if (n == 0)
  {
    if (limit)
      *limit = 0;
    return kGSPrimOverlapNone;
  }

  const GSDrawVertex* v = vertex_queue->buffer.get();
  const uint16_t* idx = index_queue->buffer.get();
  OverlapWalk walk(*this, record_batches, record_rects, scale, limit, widen);
  switch (cls)
  {
    case GSPrimClass::Point:
      for (uint32_t i = 0; i < n; i++)
      {
        Boxes b;
        b.Add(v[i]);
        if (!walk.Add(b, 1))
          break;
      }
      break;
    case GSPrimClass::Line:
      for (uint32_t i = 0; i + 1 < n; i += 2)
      {
        Boxes b;
        b.Add(v[idx[i]]);
        b.Add(v[idx[i + 1]]);
        if (!walk.Add(b, 1))
          break;
      }
      break;
    case GSPrimClass::Sprite:
      for (uint32_t i = 0; i + 1 < n; i += 2)
      {
        if (!walk.Add(RectangleBoxes(CornerRect(v[i], v[i + 1])), 1))
          break;
      }
      break;
    default:
    {
      if (quads_checked && quads && !widen)
        return walk.SingleBatch(n / 3, vertex_trace);
      const bool merge = !widen && !g_gs_active_options.UseDebugBlend;
      TriangleGroups groups(v, idx, n, merge, !widen);
      for (uint32_t i = 0; i + 3 <= n;)
      {
        Boxes b;
        const uint32_t count = groups.At(i, b);
        if (!walk.Add(b, count / 3))
          break;
        i += count;
      }
      break;
    }
  }
  return walk.Finish();
}

GSPrimOverlap GSState::QuickPrimitiveOverlap(bool record_batches)
{
  if (vertex_queue->tail < 4)
    return kGSPrimOverlapNone;
  switch (vertex_trace.prim_class)
  {
    case GSPrimClass::Triangle:
      if (IsCoverageAlphaSupported() || index_queue->count != 6)
        return kGSPrimOverlapUnknown;
      return TrianglesFormQuads(false) ? kGSPrimOverlapNone : kGSPrimOverlapUnknown;
    case GSPrimClass::Sprite: return BuildOverlapBatches(record_batches, false, 1.0f, nullptr);
    default: return kGSPrimOverlapUnknown;
  }
}
