// Draw packets dropped on other threads: the last holder gives back the page counts and the
// ring-heap blocks, whichever thread it is. Run under ThreadSanitizer too.
#include "SWTestSupport.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace VEMUX_ISA {
namespace {

using Packet = GSRingHeap::SharedPtr<GSRendererSW::SharedData>;

// A worker that holds the packets it is given for a while, writes the pixel count of those it
// draws as a rasterizer would, and drops them; an empty packet ends it.
class Holder
{
public:
  Holder()
    : thread([this] { Run(); })
  {
  }
  ~Holder()
  {
    Give(Packet());
    thread.join();
  }

  void Give(Packet p, bool draws = true)
  {
    {
      std::lock_guard lock(mutex);
      queue.push_back({std::move(p), draws});
      pending++;
    }
    ready.notify_all();
  }
  // Waits until every packet given so far was dropped.
  void WaitUntilEmpty()
  {
    std::unique_lock lock(mutex);
    ready.wait(lock, [this] { return pending == 0; });
  }

private:
  void Run()
  {
    std::deque<Packet> held;
    for (;;)
    {
      Packet p;
      bool draws, idle;
      {
        std::unique_lock lock(mutex);
        ready.wait(lock, [this] { return !queue.empty(); });
        p = std::move(queue.front().first);
        draws = queue.front().second;
        queue.pop_front();
        idle = queue.empty();
      }
      const bool end = !p;
      if (p)
      {
        if (draws)
          p->pixels = p->counter;
        held.push_back(std::move(p));
      }
      // A few packets are kept while more arrive; with nothing more to do all are dropped.
      while (!held.empty() && (end || idle || held.size() > 3))
      {
        held.pop_front();
        std::lock_guard lock(mutex);
        pending--;
      }
      ready.notify_all();
      if (end)
        return;
    }
  }

  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::pair<Packet, bool>> queue;
  int pending = 0;
  std::thread thread;
};

// What the renderer does once a packet is built: it counts the pages the packet uses.
void UsePages(GSRendererSW& r, GSRendererSW::SharedData& p)
{
  const SWDrawSelector sel = p.global.sel;
  GSRect box = p.bbox;
  box.right = std::min(box.right, p.scissor.right);
  box.bottom = std::min(box.bottom, p.scissor.bottom);
  p.fb_pages = r.context->frame_offset.PagesCoveringRect(box);
  p.zb_pages = r.context->depth_offset.PagesCoveringRect(box);
  if (sel.fwrite || sel.ftest)
    r.UsePages(p.fb_pages, GSRendererSW::kFramePages);
  if (sel.zwrite || sel.ztest)
    r.UsePages(p.zb_pages, GSRendererSW::kDepthPages);
  for (int i = 0; i < 7 && p.tex[i].t; i++)
    r.UsePages(p.tex[i].t->pages, GSRendererSW::kTexturePages);
  p.using_pages = 1;
}

class PacketThreads : public SWRendererTest
{
protected:
  // A textured, paletted, dithered, depth-tested triangle: its packets carry a vertex block, a
  // palette copy and a dither table, and count frame, depth and texture pages.
  void QueueDraw()
  {
    SetUpDrawing();
    Write({{0x4E, 0x100 | 0x30ull << 24},
           {0x47, 1ull << 16 | 2ull << 17},
           {0x06, 0x2000 | 1ull << 14 | 0x13ull << 20 | 5ull << 26 | 5ull << 30},
           {0x45, 1},
           {0x44, 0x7},
           {0x00, 3 | 1 << 4 | 1 << 8}});
    Vertices({{0, 0, 5}, {64, 0, 6}, {0, 40, 7}});
  }

  bool AllPagesFree() const
  {
    for (int page = 0; page < 512; page++)
    {
      if (gs->fzb_pages[page].load() != 0 || gs->tex_pages[page].load() != 0)
        return false;
    }
    return true;
  }
};

using SW_SUITE(PacketThreads) = PacketThreads;

TEST_F(SW_SUITE(PacketThreads), PacketsDroppedOnManyThreadsGiveEveryPageCountBack)
{
  constexpr int kPackets = 3000;
  bool counted = false;
  gs->on_draw = [&](TestRendererSW& r) {
    Holder holders[4];
    for (int i = 0; i < kPackets; i++)
    {
      Packet p = r.CreateDrawPacket();
      ASSERT_TRUE(p);
      ASSERT_TRUE(r.BuildScanlineGlobalData(*p));
      ASSERT_NE(p->global.clut, nullptr);
      ASSERT_NE(p->global.dimx, nullptr);
      UsePages(r, *p);
      counted |= r.fzb_pages[0].load() != 0;
      // Two holders share each packet, one of them drawing it; the renderer drops its own
      // reference at once.
      holders[i % 4].Give(p, true);
      holders[(i + 1) % 4].Give(p, false);
    }
    for (Holder& h : holders)
      h.WaitUntilEmpty();
  };
  QueueDraw();
  Flush();
  EXPECT_TRUE(counted);
  EXPECT_TRUE(AllPagesFree());
}

TEST_F(SW_SUITE(PacketThreads), BlocksDroppedOnAnotherThreadAreReusedByTheRing)
{
  bool reused = false;
  gs->on_draw = [&](TestRendererSW& r) {
    // Each packet is dropped on the holder's thread before the next is made, so the ring comes
    // back to its first packet once it has gone round, provided every block was given back.
    Holder holder;
    const void* first = nullptr;
    for (int i = 0; i < 1000 && !reused; i++)
    {
      Packet p = r.CreateDrawPacket();
      ASSERT_TRUE(p);
      ASSERT_TRUE(r.BuildScanlineGlobalData(*p));
      UsePages(r, *p);
      if (!first)
      {
        first = p.get();
      }
      else if (p.get() <= first)
      {
        EXPECT_EQ(static_cast<const void*>(p.get()), first);
        reused = true;
      }
      holder.Give(std::move(p));
      holder.WaitUntilEmpty();
    }
  };
  QueueDraw();
  Flush();
  EXPECT_TRUE(reused);
  EXPECT_TRUE(AllPagesFree());
}

} // namespace
} // namespace VEMUX_ISA
