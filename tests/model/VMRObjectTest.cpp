// Object keys, interpolation, per-frame transforms and centring.
#include <gtest/gtest.h>

#include <cmath>

#include "model/VMRScene.h"

namespace {

// Expected m_posX at frames 0 to 9 when frame 0 is keyed at 0 and frame 10 at 10; the test
// compares each value after a round trip through float, so only float precision of these numbers
// matters.
const double kTwoPointSamples[10] = {0,
                                     1.0003515481948853,
                                     2.0004687309265137,
                                     3.0004100799560547,
                                     4.000234603881836,
                                     5,
                                     5.999765396118164,
                                     6.999589920043945,
                                     7.999531269073486,
                                     8.999648094177246};

// Appends one vertex with the given local coordinates to o.m_vertices, which owns it through the
// unique_ptr.
void AddVertex(VMRObject& o, float x, float y, float z) {
  auto v = std::make_unique<VMRVertex>();
  v->m_x = x;
  v->m_y = y;
  v->m_z = z;
  o.m_vertices.push_back(std::move(v));
}

// ResetKeys gives one key per frame, the fourth argument being the count, with position from the
// first three, unit scale and zero rotation; only frame 0 carries the keyed flags, so each channel
// starts with one key.
TEST(VMRObjectKeys, ResetKeysKeysFrameZeroOnly) {
  VMRObject o;
  o.ResetKeys(1, 2, 3, 4);
  ASSERT_EQ(o.m_keys.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const ptd_ObjectKey& k = *o.m_keys[i];
    EXPECT_EQ(k.m_posX, 1.0);
    EXPECT_EQ(k.m_posZ, 3.0);
    EXPECT_EQ(k.m_scaleY, 1.0);
    EXPECT_EQ(k.m_rotZ, 0.0);
    const int flag = i == 0 ? 1 : 0;
    EXPECT_EQ(k.m_positionKeyed, flag);
    EXPECT_EQ(k.m_rotationKeyed, flag);
    EXPECT_EQ(k.m_scaleKeyed, flag);
  }
  EXPECT_EQ(o.GetPositionKeyCount(), 1u);
  // Flagging frame 2 for scale alone raises only the scale count, since each key count reads its
  // own channel's flag.
  o.m_keys[2]->m_scaleKeyed = 1;
  EXPECT_EQ(o.GetScaleKeyCount(), 2u);
  EXPECT_EQ(o.GetRotationKeyCount(), 1u);
  // A frame count of zero leaves no keys at all.
  o.ResetKeys(0, 0, 0, 0);
  EXPECT_TRUE(o.m_keys.empty());
}

// The keys are frame 0 (rotZ 0) and frame 10 (rotZ 90), so frame 5 gets 0 + 90 * 5 / 10 = 45 and
// rotX likewise reaches -15; frames after the last key copy its value.
TEST(VMRObjectKeys, RotationIsLinearBetweenKeysAndHeldAfterTheLast) {
  VMRObject o;
  o.ResetKeys(0, 0, 0, 20);
  o.m_keys[10]->m_rotZ = 90.0;
  o.m_keys[10]->m_rotX = -30.0;
  o.m_keys[10]->m_rotationKeyed = 1;
  o.InterpolateRotationKeys();
  EXPECT_EQ(o.m_keys[5]->m_rotZ, 45.0);
  EXPECT_EQ(o.m_keys[5]->m_rotX, -15.0);
  EXPECT_EQ(o.m_keys[10]->m_rotZ, 90.0);
  for (int f = 11; f < 20; ++f) EXPECT_EQ(o.m_keys[f]->m_rotZ, 90.0) << f;
}

// Scale runs from frame 0 (1.0) to frame 4 (3.0), so frame 1 gets 1 + 2 * 1 / 4 = 1.5 and frame 2
// gets 2.0; axes left unkeyed, such as Y, stay at 1.
TEST(VMRObjectKeys, ScaleIsLinearOnItsOwnFlags) {
  VMRObject o;
  o.ResetKeys(0, 0, 0, 5);
  o.m_keys[4]->m_scaleX = 3.0;
  o.m_keys[4]->m_scaleKeyed = 1;
  o.m_keys[2]->m_rotationKeyed = 1;  // another channel's flag does not count
  o.InterpolateScaleKeys();
  EXPECT_EQ(o.m_keys[1]->m_scaleX, 1.5);
  EXPECT_EQ(o.m_keys[2]->m_scaleX, 2.0);
  EXPECT_EQ(o.m_keys[3]->m_scaleY, 1.0);
}

TEST(VMRObjectKeys, StraightLinesMultiplyBeforeDividing) {
  // from + (to - from) * (f - p) / (q - p): each expected value differs in
  // the last bit from the one the share (f - p) / (q - p) would give.
  struct Case {
    bool rotation;
    double from, to;
    int p, q, f;
    double expected;
  };
  // Each case keys frame p with from and frame q with to, then reads frame f between them; for the
  // third, 10 + (-30) * (6 - 2) / 9 gives -3.333333333333334.
  const Case cases[] = {
      {false, 0.0, 1.5, 0, 5, 1, 0.3},
      {true, 0.0, 100.0, 0, 3, 1, 33.333333333333336},
      {true, 10.0, -20.0, 2, 11, 6, -3.333333333333334},
      {false, 0.0, 100.0, 4, 7, 5, 33.333333333333336},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.rotation ? "rotation " : "scale ") << c.from << " to " << c.to
                                    << " over frames " << c.p << ".." << c.q << ", frame " << c.f);
    VMRObject o;
    o.ResetKeys(0, 0, 0, 20);
    // Frame 0 is also keyed with from, so the first-key rule holds when p is above 0; when p is 0
    // the same key is simply written twice.
    for (int frame : {0, c.p, c.q}) {
      ptd_ObjectKey& k = *o.m_keys[frame];
      const double value = frame == c.q ? c.to : c.from;
      if (c.rotation) {
        k.m_rotY = value;
        k.m_rotationKeyed = 1;
      } else {
        k.m_scaleZ = value;
        k.m_scaleKeyed = 1;
      }
    }
    if (c.rotation) {
      o.InterpolateRotationKeys();
      EXPECT_EQ(o.m_keys[c.f]->m_rotY, c.expected);
    } else {
      o.InterpolateScaleKeys();
      EXPECT_EQ(o.m_keys[c.f]->m_scaleZ, c.expected);
    }
  }
}

// Besides frame 0, one key at frame 10: earlier frames follow the sampled curve, later frames hold
// its position, and the untouched Y axis stays 0.
TEST(VMRObjectKeys, PositionFollowsTheSplineAndHoldsAfterTheLastKey) {
  VMRObject o;
  o.ResetKeys(0, 0, 0, 20);
  o.m_keys[10]->m_posX = 10.0;
  o.m_keys[10]->m_positionKeyed = 1;
  o.InterpolatePositionKeys();
  for (int f = 0; f < 10; ++f) {
    EXPECT_EQ(o.m_keys[f]->m_posX, static_cast<double>(static_cast<float>(kTwoPointSamples[f]))) << f;
  }
  for (int f = 10; f < 20; ++f) {
    EXPECT_EQ(o.m_keys[f]->m_posX, 10.0) << f;
    EXPECT_EQ(o.m_keys[f]->m_posY, 0.0) << f;
  }

  // Interpolating again changes nothing.
  std::vector<double> before;
  for (const auto& k : o.m_keys) before.push_back(k->m_posX);
  o.InterpolatePositionKeys();
  // A rotation pass is run too, and it must leave the positions alone.
  o.InterpolateRotationKeys();
  for (size_t f = 0; f < before.size(); ++f) EXPECT_EQ(o.m_keys[f]->m_posX, before[f]) << f;
}

// Only frame 0 is keyed, so every frame copies it, and the unflagged 99 written at frame 3 is
// overwritten.
TEST(VMRObjectKeys, ASingleKeyIsCopiedToEveryFrame) {
  VMRObject o;
  o.ResetKeys(0, 0, 0, 6);
  o.m_keys[0]->m_posY = 7.0;
  o.m_keys[0]->m_rotY = 12.0;
  o.m_keys[3]->m_posY = 99.0;  // not keyed
  o.InterpolatePositionKeys();
  o.InterpolateRotationKeys();
  for (const auto& k : o.m_keys) {
    EXPECT_EQ(k->m_posY, 7.0);
    EXPECT_EQ(k->m_rotY, 12.0);
  }
}

TEST(VMRObjectKeys, KeyListsThatBreakTheFirstKeyRuleStayInside) {
  // Empty key list, and a list whose frame 0 carries no flag (as a file may).
  VMRObject empty;
  // With no keys, each interpolation and TransformToFrame(0) must return without growing the list.
  empty.InterpolatePositionKeys();
  empty.InterpolateRotationKeys();
  empty.InterpolateScaleKeys();
  empty.TransformToFrame(0);
  EXPECT_TRUE(empty.m_keys.empty());

  VMRObject o;
  o.ResetKeys(0, 0, 0, 8);
  // Frame 0 loses its flags, so frame 4 is the first key; rotation is still expected to run from
  // frame 0's values (20 at frame 2, half of 40), position holds 8 after frame 4, and frame 0
  // keeps its own 0.
  o.m_keys[0]->m_positionKeyed = o.m_keys[0]->m_rotationKeyed = 0;
  o.m_keys[4]->m_positionKeyed = o.m_keys[4]->m_rotationKeyed = 1;
  o.m_keys[4]->m_posX = 8.0;
  o.m_keys[4]->m_rotX = 40.0;
  o.InterpolatePositionKeys();
  o.InterpolateRotationKeys();
  EXPECT_EQ(o.m_keys[2]->m_rotX, 20.0);
  EXPECT_EQ(o.m_keys[7]->m_posX, 8.0);
  EXPECT_EQ(o.m_keys[0]->m_posX, 0.0);
}

// Keys at frame 5 (all channels) and frame 15 (position and rotation only) are interpolated first,
// so that every frame holds a value before the list is resized.
TEST(VMRObjectKeys, SetFrameCountShrinksAndGrowsFromTheLastKeyedFrame) {
  VMRObject o;
  o.ResetKeys(0, 0, 0, 20);
  ptd_ObjectKey& k5 = *o.m_keys[5];
  k5.m_posX = 50.0;
  k5.m_rotZ = 30.0;
  k5.m_scaleX = 2.0;
  k5.m_positionKeyed = k5.m_rotationKeyed = k5.m_scaleKeyed = 1;
  ptd_ObjectKey& k15 = *o.m_keys[15];
  k15.m_posX = 150.0;
  k15.m_rotZ = 90.0;
  k15.m_positionKeyed = k15.m_rotationKeyed = 1;
  o.InterpolateRotationKeys();
  o.InterpolateScaleKeys();
  o.InterpolatePositionKeys();

  o.SetFrameCount(20);
  EXPECT_EQ(o.m_keys.size(), 20u);

  o.SetFrameCount(10);
  ASSERT_EQ(o.m_keys.size(), 10u);
  const double cutRotation = o.m_keys[9]->m_rotZ;
  // Frame 9 lies 4 of the 10 frames between the rotation keys at 5 and 15, so the cut keeps 30 +
  // 60 * 4 / 10 = 54.
  EXPECT_EQ(cutRotation, 30.0 + 60.0 * 4.0 / 10.0) << "frames keep their values when cut";

  // Frame 15's key was cut off, so frame 5 is now the last keyed frame; growing to 14 refills
  // frames 6 to 13 from it, even those that held interpolated values, and leaves them unflagged.
  o.SetFrameCount(14);
  ASSERT_EQ(o.m_keys.size(), 14u);
  for (int f = 6; f < 14; ++f) {
    EXPECT_EQ(o.m_keys[f]->m_posX, 50.0) << f;
    EXPECT_EQ(o.m_keys[f]->m_rotZ, 30.0) << f;
    EXPECT_EQ(o.m_keys[f]->m_scaleX, 2.0) << f;
    EXPECT_EQ(o.m_keys[f]->m_positionKeyed, 0) << f;
  }
}

// Frame 1 turns 90 degrees about Z and doubles X: (1,0,0) turns to (0,1,0) and keeps y 1 because
// the scale works along world X after the turn, while (0,1,0) turns to (-1,0,0) and becomes
// (-2,0,0).
TEST(VMRObjectTransform, RotatesThenScalesAlongWorldAxesThenMoves) {
  VMRObject o;
  AddVertex(o, 1, 0, 0);
  AddVertex(o, 0, 1, 0);
  AddVertex(o, 0, 0, 1);
  auto f = std::make_unique<VMRFace>();
  f->m_a = 0;
  f->m_b = 1;
  f->m_c = 2;
  // The local face carries flags 7; its world copy is expected to have flags 0 while keeping its
  // corner indices.
  f->m_flags = 7;
  o.m_faces.push_back(std::move(f));
  o.ResetKeys(0, 0, 0, 3);
  ptd_ObjectKey& k = *o.m_keys[1];
  k.m_rotZ = 90.0;
  k.m_scaleX = 2.0;

  o.TransformToFrame(1);
  ASSERT_EQ(o.m_worldVertices.size(), 3u);
  const VMRVertex& v = *o.m_worldVertices[0];
  EXPECT_NEAR(v.m_x, 0.0, 1e-6);
  EXPECT_NEAR(v.m_y, 1.0, 1e-6) << "scale applies after the rotation";
  EXPECT_NEAR(o.m_worldVertices[1]->m_x, -2.0, 1e-6);
  EXPECT_EQ(v.m_nx, 0.0f);

  // Translation and rotation about X then Y.
  ptd_ObjectKey& k2 = *o.m_keys[2];
  k2.m_rotX = 90.0;
  k2.m_rotY = 90.0;
  k2.m_posX = 10.0;
  k2.m_posY = 20.0;
  k2.m_posZ = 30.0;
  o.TransformToFrame(2);
  // (0, 1, 0) about X by 90 -> (0, 0, 1), about Y by 90 -> (1, 0, 0).
  EXPECT_NEAR(o.m_worldVertices[1]->m_x, 11.0, 1e-5);
  EXPECT_NEAR(o.m_worldVertices[1]->m_y, 20.0, 1e-5);
  EXPECT_NEAR(o.m_worldVertices[1]->m_z, 30.0, 1e-5);
  // Vertex 0 ends at (10, 20, 29) and vertex 2 at (10, 19, 30), so x spans 10 to 11 and z starts
  // at 29.
  EXPECT_NEAR(o.m_worldMaxX, 11.0, 1e-5);
  EXPECT_NEAR(o.m_worldMinX, 10.0, 1e-5);
  EXPECT_NEAR(o.m_worldMinZ, 29.0, 1e-5);

  ASSERT_EQ(o.m_worldFaces.size(), 1u);
  const VMRFace& wf = *o.m_worldFaces[0];
  EXPECT_EQ(wf.m_flags, 0);
  EXPECT_EQ(wf.m_c, 2);
  const float len = std::sqrt(wf.m_nx * wf.m_nx + wf.m_ny * wf.m_ny + wf.m_nz * wf.m_nz);
  EXPECT_NEAR(len, 1.0f, 1e-6);
  EXPECT_NEAR(wf.m_maxZ, 30.0, 1e-5);
}

// ResetKeys(5, 0, 0, 2) puts posX 5 on both frames, so frame 0 moves the vertex to x 6; frames 2,
// -1 and 1000 are out of range and must leave that mesh and its bounds as they were, even after
// frame 1's key changes.
TEST(VMRObjectTransform, OutOfRangeFramesLeaveTheWorldMesh) {
  VMRObject o;
  AddVertex(o, 1, 2, 3);
  o.ResetKeys(5, 0, 0, 2);
  o.TransformToFrame(0);
  ASSERT_EQ(o.m_worldVertices.size(), 1u);
  EXPECT_EQ(o.m_worldVertices[0]->m_x, 6.0f);
  for (int frame : {2, -1, 1000}) {
    o.m_keys[1]->m_posX = 100.0;
    o.TransformToFrame(frame);
    EXPECT_EQ(o.m_worldVertices[0]->m_x, 6.0f) << frame;
    EXPECT_EQ(o.m_worldMaxX, 6.0) << frame;
  }
}

// MoveToCenter subtracts the stored centre from the vertices and the bounds but keeps the centre
// itself, so each call shifts again: x 10 - 12 = -2, then -2 - 12 = -14.
TEST(VMRObjectTransform, MoveToCenterShiftsVerticesAndBoundsEachCall) {
  VMRObject o;
  AddVertex(o, 10, 20, 30);
  AddVertex(o, 14, 20, 40);
  o.m_maxX = 14;
  o.m_minX = 10;
  o.m_maxZ = 40;
  o.m_minZ = 30;
  o.m_centerX = 12;
  o.m_centerY = 20;
  o.m_centerZ = 35;
  o.MoveToCenter();
  EXPECT_EQ(o.m_vertices[0]->m_x, -2.0f);
  EXPECT_EQ(o.m_vertices[1]->m_z, 5.0f);
  EXPECT_EQ(o.m_maxX, 2.0);
  EXPECT_EQ(o.m_minZ, -5.0);
  EXPECT_EQ(o.m_centerX, 12.0);
  o.MoveToCenter();
  EXPECT_EQ(o.m_vertices[0]->m_x, -14.0f);
}

// CenterObjects brings each vertex to x 0 through its centre; ResetObjectKeys then keys each
// object at (100, 50, 0) for 30 frames, and a world mesh at that position is expected right away.
TEST(VMRScene, ResetObjectKeysAndCenterObjectsReachEveryObject) {
  VMRScene scene;
  for (float x : {2.0f, 4.0f}) {
    auto o = std::make_unique<VMRObject>();
    AddVertex(*o, x, 0, 0);
    o->m_centerX = x;
    scene.m_objects.push_back(std::move(o));
  }
  scene.CenterObjects();
  scene.ResetObjectKeys(100, 50, 0, 30, 3);
  for (const auto& o : scene.m_objects) {
    EXPECT_EQ(o->m_keys.size(), 30u);
    ASSERT_EQ(o->m_worldVertices.size(), 1u);
    EXPECT_EQ(o->m_worldVertices[0]->m_x, 100.0f);
    EXPECT_EQ(o->m_worldVertices[0]->m_y, 50.0f);
  }
}

}  // namespace
