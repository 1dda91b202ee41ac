/*
 * Holds the three part-number key tables and turns a key into its code by a linear search, giving
 * 0 for any key that is not in the table. The span accessors expose the same arrays in code order,
 * so code c and entry c - 1 always refer to the same key. Keys must match exactly, including case;
 * no trimming or folding is done.
 */
#include "Sim/EngineInput.h"

namespace {

// Keys in code order: the code is the position + 1.
constexpr std::string_view kManifoldKeys[] = {
    "PN_MANIFOLD_SINGLE_PLANE_MAX_FLOW",
    "PN_MANIFOLD_SINGLE_PLANE_HIGH_FLOW",
    "PN_MANIFOLD_SINGLE_PLANE_STD_FLOW",
    "PN_MANIFOLD_DUAL_PLANE_MAX_FLOW",
    "PN_MANIFOLD_DUAL_PLANE_STD_FLOW",
    "PN_MANIFOLD_DUAL_PLANE_HIGH_FLOW",
    "PN_MANIFOLD_DUAL_PLANE_HIGH_TORQ",
    "PN_MANIFOLD_TUNNEL_RAM_MAX_FLOW",
    "PN_MANIFOLD_TUNNEL_RAM_HIGH_FLOW",
    "PN_MANIFOLD_TUNNEL_RAM_STD_FLOW",
    "PN_MANIFOLD_PORT_INJECT",
    "PN_MANIFOLD_LS1_LS6_STOCK",
    "PN_MANIFOLD_LS1_LS6_HP",
    "PN_MANIFOLD_NON_TUNED_LRUN_PORT",
    "PN_MANIFOLD_NON_TUNED_SRUN_PORT",
    "PN_MANIFOLD_NON_TUNED_SRUN_REST",
    "PN_MANIFOLD_MAX_FLOW_TUBING",
    "PN_MANIFOLD_HP_TUBING",
    "PN_MANIFOLD_BASIC_TUBING",
    "PN_MANIFOLD_SHORT_TUNED_MAX_FLOW",
    "PN_MANIFOLD_SHORTER_TUNED_HIGH_FLOW",
    "PN_MANIFOLD_LONG_TUNED_STD_FLOW",
    "PN_MANIFOLD_VLONG_TUNED_HIGH_TORQ",
    "PN_MANIFOLD_L_SHORT_TUNED_MAX_LOG",
    "PN_MANIFOLD_L_STD_TUNED_L_LOG",
    "PN_MANIFOLD_CAST_SHORT_TUNED_LOG",
    "PN_MANIFOLD_CAST_STD_TUNED_LOG",
    "PN_MANIFOLD_L_SHORT_INJECTOR_STACK",
    "PN_MANIFOLD_L_LONG_INJECTOR_STACK",
    "PN_MANIFOLD_S_SHORT_INJECTOR_STACK",
    "PN_MANIFOLD_S_LONG_INJECTOR_STACK",
    "PN_MANIFOLD_INDIV_RUNNER",
    "PN_MANIFOLD_LSX_78",
    "PN_MANIFOLD_LSX_90",
};

// Exhaust codes run 1..10. Reordering entries changes the code of every key after the moved one.
constexpr std::string_view kExhaustKeys[] = {
    "PN_EXHAUST_STOCK_MUFFLER",         "PN_EXHAUST_HP_MUFFLER",
    "PN_EXHAUST_HP_MUFFLER_WO_CAT",     "PN_EXHAUST_S_HDRS_MUFFLER_W_CAT",
    "PN_EXHAUST_S_HDRS_MUFFLER_WO_CAT", "PN_EXHAUST_S_HDRS_OPEN",
    "PN_EXHAUST_L_HDRS_MUFFLER_W_CAT",  "PN_EXHAUST_L_HDRS_MUFFLER_WO_CAT",
    "PN_EXHAUST_L_HDRS_OPEN",           "PN_EXHAUST_L_STEPPED_OPEN",
};

// Fuel codes run 1..22. The first nine entries are the gasoline family and the next nine the
// methanol family, which matches kFuelGasolineFirst..Last and kFuelMethanolFirst..Last. Codes
// 19..22 belong to neither family.
constexpr std::string_view kFuelKeys[] = {
    "PN_FUEL_GASOLINE",          "PN_FUEL_GASOLINE_UNKNOWN",  "PN_FUEL_GAS_N20_1LBPMIN",
    "PN_FUEL_GAS_N20_2LBPMIN",   "PN_FUEL_GAS_N20_4LBPMIN",   "PN_FUEL_GAS_N20_8LBPMIN",
    "PN_FUEL_GAS_N20_12LBPMIN",  "PN_FUEL_GAS_N20_16LBPMIN",  "PN_FUEL_GAS_UNKNOWN",
    "PN_FUEL_METHANOL",          "PN_FUEL_METHANOL_UNKNOWN",  "PN_FUEL_METH_N20_1LBPMIN",
    "PN_FUEL_METH_N20_2LBPMIN",  "PN_FUEL_METH_N20_4LBPMIN",  "PN_FUEL_METH_N20_8LBPMIN",
    "PN_FUEL_METH_N20_12LBPMIN", "PN_FUEL_METH_N20_16LBPMIN", "PN_FUEL_METH_UNKNOWN",
    "PN_FUEL_ETHANOL",           "PN_FUEL_PROPANE",           "PN_FUEL_LNG",
    "PN_FUEL_NITROMETHANE",
};

// Checks the entries in order and returns the position of the first match plus 1. For example,
// "PN_EXHAUST_HP_MUFFLER" is entry 1 of the exhaust table, so its code is 2.
int16_t CodeOf(std::span<const std::string_view> keys, std::string_view key) {
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == key) return static_cast<int16_t>(i + 1);
  // A match always gives at least 1, so 0 can only mean an unknown key, an empty key, or a key
  // with different case.
  return 0;
}

}  // namespace

// The span views a static array, so it stays valid for the life of the program and callers may
// keep it.
std::span<const std::string_view> ManifoldKeys() {
  return kManifoldKeys;
}

std::span<const std::string_view> ExhaustKeys() {
  return kExhaustKeys;
}

std::span<const std::string_view> FuelKeys() {
  return kFuelKeys;
}

int16_t ManifoldTypeFromKey(std::string_view key) {
  return CodeOf(kManifoldKeys, key);
}

int16_t ExhaustTypeFromKey(std::string_view key) {
  return CodeOf(kExhaustKeys, key);
}

int16_t FuelTypeFromKey(std::string_view key) {
  return CodeOf(kFuelKeys, key);
}
