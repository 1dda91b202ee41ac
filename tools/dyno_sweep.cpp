// Runs the dyno model over the cross product of heads, cams, manifolds,
// exhausts and blocks and reports every run that fails or leaves a value
// that is not a number. Exit code 1 when any did.
//
//   dyno_sweep
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "Misc/ErrCode.h"
#include "support/DynoEngines.h"

int main() {
  SetAssertHandler([](const char* source, int line, const std::string&) {
    std::fprintf(stderr, "assertion %s:%d\n", source, line);
    std::exit(2);
  });
  SweepAxes axes;
  axes.heads = {"PN_CYLHD_LOWPER_STOCK",          "PN_CYLHD_LOWPER_PORT_LRGVAL",
                "PN_CYLHD_WEDGE_STOCK_PORT_VAL",  "PN_CYLHD_WEDGE_PKTPORT_STOCKVAL",
                "PN_CYLHD_WEDGE_FULLPORT_LRGVAL", "PN_CYLHD_CANTOVL_STOCK_PORT_VAL",
                "PN_CYLHD_CANTRECT_PROSTOCK",     "PN_CYLHD_4VAL_STOCK_PORT_VAL",
                "PN_CYLHD_4VAL_RACEPORT"};
  axes.cams = SweepCams();
  for (int m = 1; m <= 34; ++m) axes.manifolds.push_back(m);
  for (int x = 1; x <= 10; ++x) axes.exhausts.push_back(x);
  DynoEngine big = V8350();
  big.bore = 4.25f;
  big.stroke = 4.0f;
  big.rodLength = 6.135f;
  DynoEngine small = ShortStrokeFour();
  small.bore = 3.2f;
  small.stroke = 2.4f;
  axes.blocks = {V8350(), big, ShortStrokeFour(), small};

  CEngDyno dyno;
  long runs = 0, failures = 0;
  const auto start = std::chrono::steady_clock::now();
  Sweep(dyno, axes, [&](const DynoEngine& e, int code, bool finite) {
    ++runs;
    if (code != 0 || !finite) {
      ++failures;
      std::printf("%s: head %s manifold %d exhaust %d bore %.2f cam %.0f/%.0f code %d%s\n",
                  code != 0 ? "failed" : "not finite", e.head.c_str(), e.manifoldType,
                  e.exhaustType, e.bore, e.cam.ivo, e.cam.ivc, code, finite ? "" : " (NaN)");
    }
  });
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%ld runs, %ld failed, %.1f s (%.2f ms a run)\n", runs, failures, seconds,
              1000.0 * seconds / runs);
  return failures == 0 ? 0 : 1;
}
