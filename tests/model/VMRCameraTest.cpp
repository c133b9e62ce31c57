// Cameras: keys, spline paths, clamped getters, field of view; lights.
#include <gtest/gtest.h>

#include <cmath>

#include "model/MemoryBudget.h"
#include "model/VMRCamera.h"
#include "model/VMRLight.h"
#include "platform/MessageBox.h"

namespace {

// A new key's target sits 2000 units along X and Y from the position and shares its Z; the key
// also gets a field of view of 50, no roll, the given frame count and an empty name.
TEST(VMRCamera, AddKeyLooksAcrossFromThePosition) {
  VMRCamera c;
  c.AddKey(0, 0, 0, 5);
  ASSERT_EQ(c.m_keys.size(), 1u);
  const VMRCameraKey& k = *c.m_keys[0];
  EXPECT_EQ(k.m_posX, 0.0f);
  EXPECT_EQ(k.m_targetX, 2000.0f);
  EXPECT_EQ(k.m_targetY, 2000.0f);
  EXPECT_EQ(k.m_targetZ, 0.0f);
  EXPECT_EQ(k.m_fov, 50.0f);
  EXPECT_EQ(k.m_roll, 0.0f);
  EXPECT_EQ(k.m_frameContinuance, 5);
  EXPECT_EQ(k.m_name, "");
}

// Two keys of 5 frames give 6 samples: 5 for the one span plus the last key itself. The spline
// makes the inner samples stray slightly from an even 20 apart. Reads past either end clamp to the
// first or last sample.
TEST(VMRCamera, PositionPathSamplesTheSplineAndEndsAtTheLastKey) {
  VMRCamera c;
  c.AddKey(0, 0, 0, 5);
  c.AddKey(100, 0, 0, 5);
  c.BuildPositionPath();
  c.BuildTargetPath();
  const double expected[6] = {0, 20.004688262939453, 40.002342224121094, 59.997657775878906,
                              79.99531555175781, 100};
  ASSERT_EQ(c.m_positionPathX.size(), 6u);
  ASSERT_EQ(c.m_targetPathX.size(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(c.m_positionPathX[i], expected[i]) << i;
  EXPECT_EQ(c.GetPathPositionX(10), 100.0);
  EXPECT_EQ(c.GetPathPositionX(-4), 0.0);
  EXPECT_EQ(c.GetPathTargetX(0), 2000.0);
  EXPECT_EQ(c.GetPathTargetX(99), 2100.0);
  EXPECT_EQ(c.GetPathTargetY(3), 2000.0);
}

// Each span between keys adds its first key's frame count, raised to at least 1, and the last key
// adds one sample. For {4, -2, 1` that is 4 + 1 + 1 = 6. The last key's own count, such as the 9
// in {1, 3, 9}, is never used.
TEST(VMRCamera, PathLengthCountsAtLeastOneSamplePerSpan) {
  struct Case {
    std::vector<int> continuance;
    size_t samples;
  };
  for (const Case& tc : {Case{{}, 0}, Case{{7}, 1}, Case{{0, 0}, 2}, Case{{1, 3, 9}, 5},
                         Case{{4, -2, 1}, 6}}) {
    VMRCamera c;
    for (size_t i = 0; i < tc.continuance.size(); ++i) c.AddKey(double(i) * 10, 0, 0, tc.continuance[i]);
    c.BuildPositionPath();
    EXPECT_EQ(c.m_positionPathX.size(), tc.samples) << tc.continuance.size();
    EXPECT_EQ(c.m_positionPathZ.size(), tc.samples);
  }
}

// Without keys every getter answers 0. With keys, a negative index reads the first key and one
// past the end reads the last.
TEST(VMRCamera, KeyGettersClampAndAnswerZeroWithoutKeys) {
  VMRCamera c;
  EXPECT_EQ(c.GetKeyTargetX(-5), 0.0);
  EXPECT_EQ(c.GetKeyPositionY(0), 0.0);
  EXPECT_EQ(c.GetPathPositionX(0), 0.0);
  EXPECT_EQ(c.GetPathTargetZ(3), 0.0);
  c.AddKey(1, 2, 3, 5);
  c.AddKey(4, 5, 6, 5);
  EXPECT_EQ(c.GetKeyTargetX(-5), 2001.0);
  EXPECT_EQ(c.GetKeyPositionX(1), 4.0);
  EXPECT_EQ(c.GetKeyPositionZ(9), 6.0);
  EXPECT_EQ(c.GetKeyTargetY(9), 2005.0);
  EXPECT_EQ(c.GetKeyTargetZ(0), 3.0);
}

// The field of view is 50 even before any key exists. Frame 5 of a 10-frame span from 50 to 30
// gives 40. Frames before 0 hold the first value and frames past the last span hold the last.
TEST(VMRCamera, FieldOfViewIsLinearWithinSpans) {
  VMRCamera c;
  EXPECT_EQ(c.GetFovAt(3), 50.0);
  c.AddKey(0, 0, 0, 10);
  c.AddKey(100, 0, 0, 10);
  c.m_keys[1]->m_fov = 30.0f;
  c.BuildPositionPath();
  EXPECT_EQ(c.GetFovAt(5), 40.0);
  EXPECT_EQ(c.GetFovAt(0), 50.0);
  EXPECT_EQ(c.GetFovAt(-3), 50.0);
  EXPECT_EQ(c.GetFovAt(10), 30.0);
  EXPECT_EQ(c.GetFovAt(11), 30.0);
  EXPECT_EQ(c.GetFovAt(500), 30.0);
}

// Indices 0, -1 and 2 change nothing, so neither the keys nor the 6-sample path change. Deleting
// key 1 leaves one key, and both paths are rebuilt to its single sample.
TEST(VMRCamera, DeleteKeyNeverTakesTheFirstAndRebuildsThePaths) {
  VMRCamera c;
  c.AddKey(0, 0, 0, 5);
  c.AddKey(100, 0, 0, 5);
  c.BuildPositionPath();
  c.BuildTargetPath();
  for (int index : {0, -1, 2}) {
    c.DeleteKey(index);
    EXPECT_EQ(c.m_keys.size(), 2u) << index;
    EXPECT_EQ(c.m_positionPathX.size(), 6u) << index;
  }
  c.DeleteKey(1);
  ASSERT_EQ(c.m_keys.size(), 1u);
  ASSERT_EQ(c.m_positionPathX.size(), 1u);
  EXPECT_EQ(c.m_positionPathX[0], 0.0);
  ASSERT_EQ(c.m_targetPathX.size(), 1u);
  EXPECT_EQ(c.m_targetPathX[0], 2000.0);

  c.Clear();
  EXPECT_TRUE(c.m_keys.empty());
  EXPECT_TRUE(c.m_positionPathX.empty());
  EXPECT_TRUE(c.m_targetPathY.empty());
}

// Each later key takes the first key's target, with X nudged a little more per key and Y left as
// it is. The target path is rebuilt: 4 + 4 + 1 gives 9 samples.
TEST(VMRCamera, PlaceTargetsAtOnePointSpreadsThemBarely) {
  VMRCamera c;
  for (int i = 0; i < 3; ++i) c.AddKey(i * 100.0, 0, 0, 4);
  c.m_keys[0]->m_targetX = 1000.0f;
  c.m_keys[0]->m_targetY = 0.0f;
  c.PlaceTargetsAtOnePoint();
  EXPECT_EQ(c.m_keys[1]->m_targetX, 1000.0009765625f);
  EXPECT_EQ(c.m_keys[2]->m_targetX, 1000.0020141601562f);
  EXPECT_EQ(c.m_keys[2]->m_targetY, 0.0f);
  EXPECT_EQ(c.m_targetPathX.size(), 9u);
}

// When the rebuild is refused, the call returns false, reports once by message box and puts back
// both the old targets and the old path. Once the budget is lifted, the same call succeeds.
TEST(VMRCamera, TargetsGatheredPastTheBudgetGoBack) {
  VMRCamera c;
  c.m_name = "Camera01";
  for (int i = 0; i < 3; ++i) c.AddKey(i * 100.0, 0, 0, 4);
  ASSERT_TRUE(c.BuildPaths());
  const std::vector<double> pathBefore = c.m_targetPathX;
  platform::MessageBoxRecorder recorder;
  model::SetMemoryBudget(1);  // less than the camera already holds
  EXPECT_FALSE(c.PlaceTargetsAtOnePoint());
  model::SetMemoryBudget(0);
  ASSERT_EQ(recorder.Texts().size(), 1u);
  EXPECT_EQ(recorder.Texts()[0].rfind("Rebuilding the target path of the camera Camera01", 0), 0u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(c.m_keys[size_t(i)]->m_targetX, float(i * 100.0 + 2000.0)) << i;
    EXPECT_EQ(c.m_keys[size_t(i)]->m_targetY, 2000.0f) << i;
  }
  EXPECT_EQ(c.m_targetPathX, pathBefore);
  EXPECT_TRUE(c.PlaceTargetsAtOnePoint());
  EXPECT_EQ(c.m_keys[2]->m_targetX, 2000.0040283203125f);
}

// With the shared target at zero, the nudge leaves every path sample at exactly zero.
TEST(VMRCamera, TargetsGatheredAtTheOriginGiveAStillPath) {
  VMRCamera c;
  for (int i = 0; i < 3; ++i) c.AddKey(i * 100.0, 0, 0, 4);
  c.m_keys[0]->m_targetX = c.m_keys[0]->m_targetY = c.m_keys[0]->m_targetZ = 0.0f;
  c.PlaceTargetsAtOnePoint();
  ASSERT_EQ(c.m_targetPathX.size(), 9u);
  for (size_t i = 0; i < c.m_targetPathX.size(); ++i) {
    EXPECT_EQ(c.m_targetPathX[i], 0.0) << i;
    EXPECT_EQ(c.m_targetPathY[i], 0.0) << i;
  }
}

TEST(VMRLight, DefaultsOfANewLight) {
  VMRLight light;
  EXPECT_EQ(light.m_on, 1);
  EXPECT_EQ(light.m_color.GetColorRef(), 0x7FFFFF);
  EXPECT_EQ(light.m_reserved, 0);
  EXPECT_EQ(light.m_name, "");
}

}  // namespace
