#include "vemux/GS/Renderers/SW/GSDrawFunctionTables.h"

#include "vemux/GS/Renderers/SW/SWSpecialisedFunctions.h"

#include <algorithm>
#include <array>
#include <utility>

// The selectors that have specialised functions in this build. Every other selector is drawn by
// the portable functions. The tables are constant data: each entry points at the function built
// for the key's normalised form, which one of the specialisation sources instantiates.

namespace VEMUX_ISA {

namespace {

constexpr size_t kBuiltDrawCount =
  static_cast<size_t>(std::count_if(std::begin(kSWDrawKeys), std::end(kSWDrawKeys), SWDrawKeyBuilt));

constexpr std::array<uint64_t, kBuiltDrawCount> BuiltDrawKeys()
{
  std::array<uint64_t, kBuiltDrawCount> keys{};
  std::copy_if(std::begin(kSWDrawKeys), std::end(kSWDrawKeys), keys.begin(), SWDrawKeyBuilt);
  return keys;
}
constexpr std::array<uint64_t, kBuiltDrawCount> kBuiltDrawKeys = BuiltDrawKeys();

#define SW_LIST_KEY(key) SWDrawCodeKey(key),
constexpr uint64_t kInstantiatedDraw[] = {SW_DRAW_FUNCTIONS_A(SW_LIST_KEY) SW_DRAW_FUNCTIONS_B(SW_LIST_KEY)
                                      SW_DRAW_FUNCTIONS_C(SW_LIST_KEY) SW_DRAW_FUNCTIONS_D(SW_LIST_KEY)};
#undef SW_LIST_KEY
#define SW_LIST_KEY(key) SWSetupPlan(key),
constexpr uint32_t kInstantiatedSetup[] = {SW_SETUP_FUNCTIONS(SW_LIST_KEY)};
#undef SW_LIST_KEY

// Every function a table points at is instantiated, and exactly once.
template <typename T, size_t Count, typename Keys, typename Fn>
constexpr bool EachInstantiatedOnce(const T (&list)[Count], const Keys& keys, Fn normalise)
{
  for (size_t i = 0; i < Count; i++)
  {
    for (size_t j = i + 1; j < Count; j++)
    {
      if (list[i] == list[j])
        return false;
    }
  }
  return std::all_of(std::begin(keys), std::end(keys), [&](uint64_t key) {
    return std::find(std::begin(list), std::end(list), normalise(key)) != std::end(list);
  });
}
static_assert(EachInstantiatedOnce(kInstantiatedSetup, kSWSetupKeys, SWSetupPlan));
static_assert(EachInstantiatedOnce(kInstantiatedDraw, kBuiltDrawKeys, SWDrawCodeKey));

template <size_t... I>
constexpr std::array<SWFunctionTableEntry<SWDrawScanlineFn>, sizeof...(I) + 1> MakeDrawTable(std::index_sequence<I...>)
{
  return {{{kBuiltDrawKeys[I], &SWSpecialisedDrawScanline<SWDrawCodeKey(kBuiltDrawKeys[I])>}...,
           {kSWTableEndKey, nullptr}}};
}

template <size_t... I>
constexpr std::array<SWFunctionTableEntry<SWSetupPrimFn>, sizeof...(I) + 1> MakeSetupTable(std::index_sequence<I...>)
{
  return {{{kSWSetupKeys[I], &SWSpecialisedSetupPrim<SWSetupPlan(kSWSetupKeys[I])>}..., {kSWTableEndKey, nullptr}}};
}

constexpr auto kDrawTable = MakeDrawTable(std::make_index_sequence<kBuiltDrawCount>());
constexpr auto kSetupTable = MakeSetupTable(std::make_index_sequence<kSWSetupKeyCount>());

} // namespace

const SWFunctionTableEntry<SWDrawScanlineFn>* const SWDrawScanlineTable = kDrawTable.data();
const size_t SWDrawScanlineTableKeys = kDrawTable.size() - 1;

const SWFunctionTableEntry<SWSetupPrimFn>* const SWSetupPrimTable = kSetupTable.data();
const size_t SWSetupPrimTableKeys = kSetupTable.size() - 1;

} // namespace VEMUX_ISA
