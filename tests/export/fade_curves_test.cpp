// REAPER's fade shapes: the curves that parts of fades become as clip gain,
// and the interpolation other applications are given for each shape.
#include "export/fade_curves.h"

#include <gtest/gtest.h>

#include "aaf/definitions.h"

namespace velm {
namespace {

TEST(FadeCurves, EveryShapeRisesFromSilenceToFullAndFadeOutsMirrorFadeIns) {
  for (int shape = 0; shape <= 6; ++shape) {
    for (double curvature : {-1.0, -0.4, 0.0, 0.4, 1.0}) {
      SCOPED_TRACE("shape " + std::to_string(shape) + " curvature " + std::to_string(curvature));
      EXPECT_DOUBLE_EQ(FadeInGain(shape, curvature, 0), 0);
      EXPECT_DOUBLE_EQ(FadeInGain(shape, curvature, 1), 1);
      double last = 0;
      for (int k = 1; k <= 20; ++k) {
        const double g = FadeInGain(shape, curvature, k / 20.0);
        EXPECT_GE(g, last - 1e-12);
        last = g;
        EXPECT_NEAR(FadeOutGain(shape, -curvature, 1 - k / 20.0), g, 1e-12);
      }
    }
  }
  EXPECT_DOUBLE_EQ(FadeInGain(0, 0, 0.25), 0.25);  // the linear fade is exact
}

TEST(FadeCurves, InterpolationClosestToEachShape) {
  struct Case {
    int shape;
    double curvature;
    bool fadeOut;
    Auid expected;
  };
  const Case cases[] = {
      {0, 0, false, aaf::kInterpLinear},  {1, 0, false, aaf::kInterpPower},
      {2, 0, false, aaf::kInterpLog},     {3, 0, true, aaf::kInterpPower},
      {4, 0, true, aaf::kInterpLog},      {5, 0, false, aaf::kInterpLinear},
      {6, 0, true, aaf::kInterpLinear},   {0, 0.8, false, aaf::kInterpLog},
      {0, 0.8, true, aaf::kInterpPower},  // a fade-out's curvature bends the other way
      {1, 1, false, aaf::kInterpLog},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FadeInterpolation(c.shape, c.curvature, c.fadeOut), c.expected)
        << c.shape << " " << c.curvature << (c.fadeOut ? " out" : " in");
}

}  // namespace
}  // namespace velm
