// Every file of the sample library loads with the program's 3DS reader and
// gives back the objects, faces, materials, lights and cameras it was made of.

#include <gtest/gtest.h>

#include <cmath>

#include "model/VMRScene.h"
#include "platform/MessageBox.h"
#include "tools/SampleModels.h"

namespace {

// The reader's percentage factor is a single-precision constant.
constexpr double kPercent = 0.01f;
// Computed in single precision and widened, like kPercent, so the exact comparison of the light's
// green component uses the same rounding. Byte 255 maps to 1.
constexpr double kByteToUnit = 1.0f / 255.0f;

class LibraryFile : public testing::TestWithParam<std::string> {
protected:
  // Built once in a function-local static and searched by file name. An unknown name throws.
  static const samples::SampleModel& Sample(const std::string& fileName) {
    static const std::vector<samples::SampleModel> models = samples::BuildSampleModels();
    for (const samples::SampleModel& s : models) {
      if (s.fileName == fileName) return s;
    }
    throw std::runtime_error("no sample " + fileName);
  }
};

int MaterialIndex(const threeds::Model& model, const std::string& name) {
  for (std::size_t i = 0; i < model.materials.size(); ++i) {
    if (model.materials[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

void ExpectColor(const VMRMaterialColor& got, const threeds::Rgb& want) {
  EXPECT_EQ(got.m_red, want.red);
  EXPECT_EQ(got.m_green, want.green);
  EXPECT_EQ(got.m_blue, want.blue);
}

// Each sample is loaded from the source tree's 3dlib folder. Load3ds must return 1 with no message
// box recorded, and the scene name drops the four-character extension, so box.3ds gives box.
TEST_P(LibraryFile, LoadsAsWritten) {
  const samples::SampleModel& sample = Sample(GetParam());
  const threeds::Model& model = sample.model;
  platform::MessageBoxRecorder messages;
  VMRScene scene;
  ASSERT_EQ(scene.Load3ds(std::string(LORINDEL_SOURCE_DIR) + "/3dlib/" + sample.fileName), 1);
  EXPECT_TRUE(messages.Requests().empty());
  EXPECT_EQ(scene.m_name, sample.fileName.substr(0, sample.fileName.size() - 4));

  // Materials, in file order.
  ASSERT_EQ(scene.m_materials.size(), model.materials.size());
  ASSERT_EQ(scene.m_materialNames.size(), model.materials.size());
  for (std::size_t i = 0; i < model.materials.size(); ++i) {
    const threeds::Material& want = model.materials[i];
    const VMRMaterial& got = *scene.m_materials[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(scene.m_materialNames[i], want.name);
    EXPECT_EQ(got.m_name, want.name);
    ExpectColor(got.m_ambient, want.ambient);
    ExpectColor(got.m_diffuse, want.diffuse);
    ExpectColor(got.m_specular, want.specular);
    // An absent shininess counts as 0. Opacity is the complement of transparency, so transparency
    // 25 expects (100 - 25) * 0.01, about 0.75 after float rounding.
    EXPECT_EQ(got.m_shininess, want.shininess.value_or(0) * kPercent);
    EXPECT_EQ(got.m_opacity, (100 - want.transparency.value_or(0)) * kPercent);
  }

  // Meshes, lights and cameras, each in file order.
  std::size_t objectIndex = 0, lightIndex = 0, cameraIndex = 0;
  // The three kinds share one list in the model but sit in separate lists in the scene, so each
  // kind advances its own index.
  for (const threeds::NamedObject& named : model.objects) {
    SCOPED_TRACE(named.name);
    if (const auto* mesh = std::get_if<threeds::Mesh>(&named.content)) {
      ASSERT_LT(objectIndex, scene.m_objects.size());
      const VMRObject& o = *scene.m_objects[objectIndex++];
      EXPECT_EQ(o.m_name, named.name);
      ASSERT_EQ(o.GetVertexCount(), static_cast<int>(mesh->vertices.size()));
      ASSERT_EQ(o.GetFaceCount(), static_cast<int>(mesh->faces.size()));
      for (std::size_t f = 0; f < mesh->faces.size(); ++f) {
        const VMRFace& got = *o.m_faces[f];
        EXPECT_EQ(got.m_a, mesh->faces[f].a);
        EXPECT_EQ(got.m_b, mesh->faces[f].b);
        EXPECT_EQ(got.m_c, mesh->faces[f].c);
        EXPECT_EQ(got.m_flags, mesh->faces[f].flags);
        // Every face normal the reader computes must have unit length.
        EXPECT_NEAR(std::hypot(got.m_nx, got.m_ny, got.m_nz), 1.0, 1e-5) << "face " << f;
      }
      for (std::size_t v = 0; v < mesh->vertices.size(); ++v) {
        EXPECT_EQ(o.m_vertices[v]->m_x, mesh->vertices[v].x);
        EXPECT_EQ(o.m_vertices[v]->m_y, mesh->vertices[v].y);
        EXPECT_EQ(o.m_vertices[v]->m_z, mesh->vertices[v].z);
      }
      // Only the first material group is compared, and at(0) throws if a mesh has none.
      const std::string& material = mesh->materialGroups.at(0).material;
      EXPECT_EQ(o.m_materialName, material);
      EXPECT_EQ(o.m_materialIndex, MaterialIndex(model, material));
      EXPECT_EQ(o.m_material.m_name, material);
      const threeds::Rgb& diffuse = model.materials.at(MaterialIndex(model, material)).diffuse;
      ExpectColor(o.m_material.m_diffuse, diffuse);
      // The outline colour packs diffuse red in the low byte, then green, then blue: 10, 20, 30
      // give 0x1E140A.
      EXPECT_EQ(o.m_outlineColor, diffuse.red | diffuse.green << 8 | diffuse.blue << 16);
    } else if (const auto* light = std::get_if<threeds::Light>(&named.content)) {
      ASSERT_LT(lightIndex, scene.m_sceneLights.size());
      const VMRSceneLight& got = *scene.m_sceneLights[lightIndex++];
      EXPECT_EQ(got.m_name, named.name);
      EXPECT_EQ(got.m_posZ, light->position.z);
      EXPECT_EQ(got.m_on, 1);
      // std::get throws unless the light's colour holds the Rgb alternative.
      const threeds::Rgb& c = std::get<threeds::Rgb>(light->color);
      ExpectColor(got.m_color, c);
      EXPECT_EQ(got.m_colorGreen, c.green * kByteToUnit);
    } else {
      const auto& camera = std::get<threeds::Camera>(named.content);
      ASSERT_LT(cameraIndex, scene.m_cameraKeys.size());
      const VMRCameraKey& got = *scene.m_cameraKeys[cameraIndex++];
      EXPECT_EQ(got.m_name, named.name);
      EXPECT_EQ(got.m_posY, camera.position.y);
      EXPECT_EQ(got.m_targetZ, camera.target.z);
      EXPECT_EQ(got.m_fov, camera.lens);
    }
  }
  // Checked after the loop so that extra objects, lights or cameras in the scene also fail.
  EXPECT_EQ(scene.m_objects.size(), objectIndex);
  EXPECT_EQ(scene.m_sceneLights.size(), lightIndex);
  EXPECT_EQ(scene.m_cameraKeys.size(), cameraIndex);
}

// On a convex model every face normal the reader computes points away from
// the middle of the model.
TEST(SampleLibrary, ConvexModelsHaveOutwardNormals) {
  // For each face, the vector from the object's centre to the face's first vertex must have a
  // positive dot product with the face normal.
  for (const std::string name : {"box.3ds", "sphere.3ds"}) {
    SCOPED_TRACE(name);
    VMRScene scene;
    ASSERT_EQ(scene.Load3ds(std::string(LORINDEL_SOURCE_DIR) + "/3dlib/" + name), 1);
    ASSERT_EQ(scene.m_objects.size(), 1u);
    const VMRObject& o = *scene.m_objects[0];
    for (const auto& f : o.m_faces) {
      const VMRVertex& a = *o.m_vertices[f->m_a];
      const double out = (a.m_x - o.m_centerX) * f->m_nx + (a.m_y - o.m_centerY) * f->m_ny +
                         (a.m_z - o.m_centerZ) * f->m_nz;
      EXPECT_GT(out, 0.0);
    }
  }
}

// Builds the sample list again, apart from the cached one, to name the test instances.
std::vector<std::string> FileNames() {
  std::vector<std::string> names;
  for (const samples::SampleModel& s : samples::BuildSampleModels()) names.push_back(s.fileName);
  return names;
}

// Instance names drop the four-character extension, so sphere.3ds runs as the instance named
// sphere.
std::string TestName(const testing::TestParamInfo<std::string>& info) {
  return info.param.substr(0, info.param.size() - 4);
}

INSTANTIATE_TEST_SUITE_P(SampleLibrary, LibraryFile, testing::ValuesIn(FileNames()), TestName);

}  // namespace
