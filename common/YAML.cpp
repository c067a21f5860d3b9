#include "common/YAML.h"

#include "common/Error.h"

#include <fmt/format.h>
#include <yaml-cpp/eventhandler.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The tree is built from the parser's events rather than by the library's loader, so that
// references are resolved only on request and merge keys are folded in. yaml-cpp nodes are
// handles: assigning one handle to another rewrites the node it referred to, so handles here are
// only ever constructed, copied into containers and destroyed, never assigned.
//
// Every node is put in one shared node store as soon as it is made. yaml-cpp gives each new node
// a store of its own and, whenever a node is inserted, copies the inserted node's whole store
// into the receiving node's; with an alias or a merged pair from an earlier, large part of the
// tree inserted into each of many new collections, those copies would cost the size of the tree
// each time.

namespace {

std::string FormatYAMLError(std::string_view file_name, const YAML::Mark& mark, const char* kind,
                            const std::string& message)
{
  std::string location(file_name);
  if (!mark.is_null())
    location = fmt::format("{}{}{}:{}", location, location.empty() ? "" : ":", mark.line + 1, mark.column + 1);
  return fmt::format("{}{}ERROR: [{}] {}", location, location.empty() ? "" : ": ", kind, message);
}

// The parser starts a new document wherever a second top-level node follows the first, so a
// stray line after a sequence would pass as a document of its own. A later document must begin
// with "---".
bool IsExplicitDocument(std::string_view text, int64_t position)
{
  return position >= 0 && text.substr(static_cast<size_t>(std::min<int64_t>(position, text.size())), 3) == "---";
}

bool IsMergeKey(const YAML::Node& key)
{
  return key.IsScalar() && key.Tag() == "?" && key.Scalar() == "<<";
}

// A mapping, or a sequence of mappings.
bool IsMergeSource(const YAML::Node& value)
{
  if (value.IsMap())
    return true;
  if (!value.IsSequence())
    return false;
  for (const YAML::Node& element : value)
  {
    if (!element.IsMap())
      return false;
  }
  return true;
}

// The entries that merge keys may look at, over the whole text: walking the mappings and
// sequences they name is the one piece of work that the text's size does not bound, since every
// "<<" can bring in all the pairs of a mapping that brought in others. A text that wants more is
// refused.
uint64_t MergeBudget(size_t text_size)
{
  return 65536 + 4 * static_cast<uint64_t>(text_size);
}

// Takes `entries` from what is left; false when not that many are left.
bool TakeFromBudget(uint64_t* budget, uint64_t entries)
{
  if (entries > *budget)
    return false;
  *budget -= entries;
  return true;
}

// The mapping with each "<<" pair replaced by the pairs it brings in. `new_map` makes the new
// mapping; `budget` is what is left of the entries merges may look at, and nothing is returned
// when a merge wants more.
template <typename NewMap>
std::optional<YAML::Node> FoldMergeKeys(const YAML::Node& map, NewMap new_map, uint64_t* budget)
{
  bool has_merge = false;
  std::unordered_set<std::string_view> written_keys; // views of scalars the tree keeps alive
  for (const auto& pair : map)
  {
    const bool merge_key = IsMergeKey(pair.first);
    if (merge_key && pair.second.IsSequence() && !TakeFromBudget(budget, pair.second.size()))
      return std::nullopt;
    if (merge_key && IsMergeSource(pair.second))
      has_merge = true;
    else if (pair.first.IsScalar())
      written_keys.insert(pair.first.Scalar());
  }
  if (!has_merge)
    return map;

  YAML::Node folded = new_map();
  folded.SetTag(map.Tag());
  std::unordered_set<std::string_view> merged_keys;
  const auto merge_from = [&](const YAML::Node& source) {
    if (!TakeFromBudget(budget, 1 + source.size()))
      return false;
    for (const auto& pair : source)
    {
      if (pair.first.IsScalar() &&
          (written_keys.count(pair.first.Scalar()) != 0 || !merged_keys.insert(pair.first.Scalar()).second))
        continue;
      folded.force_insert(pair.first, pair.second);
    }
    return true;
  };
  for (const auto& pair : map)
  {
    if (!IsMergeKey(pair.first) || !IsMergeSource(pair.second))
      folded.force_insert(pair.first, pair.second);
    else if (pair.second.IsMap())
    {
      if (!merge_from(pair.second))
        return std::nullopt;
    }
    else
    {
      for (const YAML::Node& source : pair.second)
      {
        if (!merge_from(source))
          return std::nullopt;
      }
    }
  }
  return folded;
}

class TreeBuilder final : public YAML::EventHandler
{
public:
  TreeBuilder(std::string_view text, bool resolve_references)
    : m_text(text), m_resolve(resolve_references), m_merge_budget(MergeBudget(text.size()))
  {
  }

  void OnDocumentStart(const YAML::Mark& mark) override
  {
    if (m_documents_started++ > 0 && !IsExplicitDocument(m_text, mark.pos))
      throw YAML::ParserException(mark, "a second document must start with \"---\"");
  }
  void OnDocumentEnd() override {}

  void OnAnchor(const YAML::Mark&, const std::string& name) override { m_anchor_name = name; }

  void OnNull(const YAML::Mark&, YAML::anchor_t anchor) override
  {
    Complete(Stored(YAML::Node(YAML::NodeType::Null)), anchor);
  }

  void OnScalar(const YAML::Mark&, const std::string& tag, YAML::anchor_t anchor, const std::string& value) override
  {
    YAML::Node node = Stored(YAML::Node(value));
    node.SetTag(tag);
    Complete(node, anchor);
  }

  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override
  {
    if (!m_resolve)
    {
      Complete(Stored(YAML::Node("*" + m_anchor_names[anchor])), 0);
      return;
    }
    const auto found = m_anchored.find(anchor);
    // The parser knows every anchor it has seen, so a missing one belongs to a node still open.
    if (found == m_anchored.end())
      throw YAML::ParserException(mark, "alias refers to a node that contains it");
    Complete(found->second, 0);
  }

  void OnSequenceStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override
  {
    Open(mark, YAML::NodeType::Sequence, tag, anchor);
  }
  void OnSequenceEnd() override { Close(); }

  void OnMapStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override
  {
    Open(mark, YAML::NodeType::Map, tag, anchor);
  }
  void OnMapEnd() override { Close(); }

  YAML::Node Result()
  {
    if (m_documents.size() == 1)
      return m_documents.front();
    if (m_documents.empty())
      return YAML::Node();
    YAML::Node stream = Stored(YAML::Node(YAML::NodeType::Sequence));
    for (const YAML::Node& document : m_documents)
      stream.push_back(document);
    return stream;
  }

private:
  struct Collection
  {
    YAML::Node node;
    YAML::anchor_t anchor;
    YAML::Mark mark;
    std::optional<YAML::Node> key; // a mapping's key waiting for its value
  };

  // Moves a new node into the shared store: appending a node to a sequence copies the node's
  // store into the sequence's and makes the node use the sequence's from then on.
  YAML::Node Stored(const YAML::Node& node)
  {
    m_store.push_back(node);
    m_store.remove(size_t{0});
    return node;
  }

  void NameAnchor(YAML::anchor_t anchor)
  {
    if (anchor != 0)
      m_anchor_names[anchor] = m_anchor_name;
  }

  void Open(const YAML::Mark& mark, YAML::NodeType::value type, const std::string& tag, YAML::anchor_t anchor)
  {
    NameAnchor(anchor);
    YAML::Node node = Stored(YAML::Node(type));
    node.SetTag(tag);
    m_open.push_back(Collection{node, anchor, mark, std::nullopt});
  }

  void Close()
  {
    const Collection closed = m_open.back();
    m_open.pop_back();
    if (!m_resolve || !closed.node.IsMap())
    {
      Complete(closed.node, closed.anchor);
      return;
    }
    const std::optional<YAML::Node> folded =
      FoldMergeKeys(closed.node, [this] { return Stored(YAML::Node(YAML::NodeType::Map)); }, &m_merge_budget);
    if (!folded)
      throw YAML::ParserException(closed.mark, "merge keys bring in more entries than a text of this size may");
    Complete(*folded, closed.anchor);
  }

  // A finished node goes into the collection that is open, or is a document.
  void Complete(const YAML::Node& node, YAML::anchor_t anchor)
  {
    if (anchor != 0)
    {
      if (m_anchor_names.count(anchor) == 0)
        NameAnchor(anchor);
      if (m_resolve)
      {
        m_anchored.erase(anchor);
        m_anchored.emplace(anchor, node);
      }
    }
    if (m_open.empty())
    {
      m_documents.push_back(node);
      return;
    }
    Collection& parent = m_open.back();
    if (parent.node.IsSequence())
      parent.node.push_back(node);
    else if (!parent.key)
      parent.key.emplace(node);
    else
    {
      parent.node.force_insert(*parent.key, node);
      parent.key.reset();
    }
  }

  std::string_view m_text;
  bool m_resolve;
  uint64_t m_merge_budget;
  YAML::Node m_store{YAML::NodeType::Sequence};
  int m_documents_started = 0;
  std::string m_anchor_name;
  std::unordered_map<YAML::anchor_t, std::string> m_anchor_names;
  std::unordered_map<YAML::anchor_t, YAML::Node> m_anchored;
  std::vector<Collection> m_open;
  std::vector<YAML::Node> m_documents;
};

} // namespace

std::optional<YAML::Node> ParseYAMLFromString(std::string_view text, std::string_view file_name, Error* error,
                                              bool resolve_references)
{
  try
  {
    std::istringstream in{std::string(text)};
    YAML::Parser parser(in);
    TreeBuilder builder(text, resolve_references);
    while (parser.HandleNextDocument(builder))
    {
    }
    return builder.Result();
  }
  catch (const YAML::ParserException& e)
  {
    Error::ReportText(error, FormatYAMLError(file_name, e.mark, "parse", e.msg));
  }
  catch (const YAML::Exception& e)
  {
    Error::ReportText(error, FormatYAMLError(file_name, e.mark, "basic", e.msg));
  }
  catch (const std::exception& e)
  {
    Error::ReportText(error, FormatYAMLError(file_name, YAML::Mark::null_mark(), "basic", e.what()));
  }
  return std::nullopt;
}
