// N and P: the model files of a folder, the step from one to the next, and
// the viewer showing the new model in the same container, on the engine's
// null device.
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/model_stepping.h"
#include "app/render_loop.h"
#include "tests/support/box_model.h"
#include "tests/support/model_checks.h"
#include "tests/support/null_scene.h"

using namespace writer;

namespace {

TEST(ModelStepping, FolderOfAPathAsGiven)
{
    EXPECT_EQ(folderOf("a.ogf"), "");
    EXPECT_EQ(folderOf("meshes/a.ogf"), "meshes/");
    EXPECT_EQ(folderOf("gamedata\\meshes\\a.ogf"), "gamedata\\meshes\\");
    EXPECT_EQ(folderOf("/abs/x\\y/a.ogf"), "/abs/x\\y/");
    EXPECT_EQ(folderOf("/a.ogf"), "/");
}

TEST(ModelStepping, StepsWrapAndStartFromWhereverTheLastFileWas)
{
    const std::vector<std::string> names = {"B.ogf", "a.ogf", "c.object"};  // byte order: capitals first
    struct Case {
        const char* current;
        int step;
        const char* expected;
    };
    const Case cases[] = {
        {"B.ogf", 1, "a.ogf"},  {"a.ogf", 1, "c.object"}, {"c.object", 1, "B.ogf"},  // wraps at the end
        {"B.ogf", -1, "c.object"},  // and at the start
        {"c.object", -1, "a.ogf"},
        // A file no longer there: the next after its place, the one before it.
        {"b.ogf", 1, "c.object"},  {"b.ogf", -1, "a.ogf"},
        {"0.ogf", 1, "B.ogf"},     {"0.ogf", -1, "c.object"},
        {"z.ogf", 1, "B.ogf"},     {"z.ogf", -1, "c.object"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(steppedName(names, c.current, c.step), c.expected) << c.current << " " << c.step;
    EXPECT_EQ(steppedName({"only.ogf"}, "only.ogf", 1), "only.ogf");
    EXPECT_EQ(steppedName({"only.ogf"}, "only.ogf", -1), "only.ogf");
    EXPECT_EQ(steppedName({}, "a.ogf", 1), "");
}

TEST(ModelStepping, ListsTheRegularModelFilesOfAFolderSorted)
{
    TempDir dir;
    for (const char* name : {"b.ogf", "A.OGF", "c.Object", "d.msh", "notes.txt", "e.ogf.bak"})
        writeFile(dir.file(std::string("Meshes/") + name), std::string("x"));
    writeFile(dir.file("Meshes/folder.ogf/inside.ogf"), std::string("x"));  // a folder is no model
    ASSERT_EQ(::symlink("b.ogf", dir.file("Meshes/link.ogf").c_str()), 0);
    ASSERT_EQ(::symlink("gone.ogf", dir.file("Meshes/dangling.ogf").c_str()), 0);

    std::string problem;
    const std::vector<std::string> expected = {"A.OGF", "b.ogf", "c.Object", "d.msh", "link.ogf"};
    EXPECT_EQ(modelFilesIn(dir.file("Meshes"), problem), expected);
    // Game paths: backslashes and any case reach the folder.
    EXPECT_EQ(modelFilesIn(dir.path + "\\MESHES\\", problem), expected);
    EXPECT_EQ(problem, "");

    EXPECT_TRUE(modelFilesIn(dir.file("none"), problem).empty());
    EXPECT_EQ(problem, "No such file or directory");
}

OgfMesh triangles(uint16_t count, float x)
{
    OgfMesh mesh{"t\\gone", "default", 0x112, {}, {}, {0, 0, 0}, {1, 1, 1}, 1};
    for (uint16_t t = 0; t < count; ++t) {
        const float z = t;
        for (V3 p : {V3{x, 0, z}, V3{x, 1, z}, V3{x + 1, 0, z}})
            mesh.vertices.push_back(Vertex{p, {0, 0, -1}, 0, 0});
        for (uint16_t corner = 0; corner < 3; ++corner)
            mesh.indices.push_back(static_cast<uint16_t>(3 * t + corner));
    }
    return mesh;
}

// A model of meshes with these triangle counts, far from the origin.
Bytes modelOf(const std::vector<uint16_t>& counts, float x)
{
    std::vector<Bytes> meshes;
    for (uint16_t count : counts)
        meshes.push_back(ogfMeshV4(triangles(count, x)));
    return ogfHeaderV4({x, 0, 0}, {x + 1, 1, 1}, 1) + children(9, meshes);
}

// A viewer of a.ogf in a folder of three models and a broken one:
//   a.ogf (2 meshes), B.ogf (1 mesh), c.ogf (cut short), d.ogf (3 meshes),
// in the byte order B, a, c, d.
class SteppingViewer : public testing::Test {
protected:
    SteppingViewer()
    {
        writeFile(dir.file("m/a.ogf"), modelOf({2, 3}, 10));
        writeFile(dir.file("m/B.ogf"), modelOf({4}, 20));
        writeFile(dir.file("m/c.ogf"), Bytes{1, 0, 0});
        writeFile(dir.file("m/d.ogf"), modelOf({1, 1, 1}, 30));
        writeFile(dir.file("m/readme.txt"), std::string("x"));
    }

    // N or P, with what it printed on standard output and error.
    void step(int direction)
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        stepModel(viewer, direction);
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
    }

    TempDir dir;
    ModelHandle model = mustLoad(modelOf({2, 3}, 10));
    NullScene null{*model};
    Viewer viewer = viewerOf(null.scene, null.keys, *model, null.builder, dir.file("m/a.ogf"));
    std::string out, err;
};

TEST_F(SteppingViewer, NextLoadsTheNextFileIntoTheSameContainerAndShowsIt)
{
    ModelContainer* const container = model.get();
    step(1);
    EXPECT_EQ(out, "Loading: " + dir.file("m/c.ogf") + " ... ERROR\n");
    step(1);
    const std::string d = dir.file("m/d.ogf");
    // The viewer's lines in order; the engine's log lines may stand between.
    EXPECT_EQ(out.rfind("Loading: " + d + " ... OK\n", 0), 0u) << out;
    size_t at = 0;
    for (const char* line : {"Loading textures START ... \n", "Loading textures END ... OK\n", "Loading materials ... OK\n"}) {
        at = out.find(line, at);
        EXPECT_NE(at, std::string::npos) << line << " missing in order in:\n" << out;
    }
    EXPECT_EQ(viewer.modelPath, d);
    EXPECT_EQ(&viewer.model, container);
    EXPECT_EQ(viewer.model.meshCount, 3u);
    expectInvariants(viewer.model);
    // The scene shows it: three buffers, a new node with three materials,
    // shaded grey as its texture is missing; the panel's facts follow.
    EXPECT_EQ(null.builder.mesh->getMeshBufferCount(), 3u);
    ASSERT_NE(null.scene.octreeNode, nullptr);
    EXPECT_EQ(null.scene.octreeNode->getMesh(), null.builder.mesh);
    EXPECT_EQ(null.scene.octreeNode->getMaterialCount(), 3u);
    EXPECT_EQ(null.scene.octreeNode->getMaterial(2).ColorMaterial, irr::video::ECM_NONE);
    EXPECT_EQ(viewer.facts.meshes, 3u);
    EXPECT_EQ(viewer.facts.triangles, 3u);
    EXPECT_EQ(viewer.facts.missingTextures, std::vector<std::string>{"t\\gone"});
    // F's view of it: the camera looks at the middle of its outline, near
    // its centre at x = 30.5.
    EXPECT_NEAR(null.scene.camera->getTarget().X, 30.5f, 0.05f);
    irr::core::array<irr::scene::ISceneNode*> nodes;
    null.scene.sceneManager->getSceneNodesFromType(irr::scene::ESNT_OCTREE, nodes);
    EXPECT_EQ(nodes.size(), 1u) << "the node of the model before is still in the scene";
}

TEST_F(SteppingViewer, AFileThatFailsKeepsTheModelShownAndTheNextStepGoesPastIt)
{
    step(1);  // c.ogf
    EXPECT_EQ(out, "Loading: " + dir.file("m/c.ogf") + " ... ERROR\n");
    EXPECT_EQ(err.rfind("meshlark: " + dir.file("m/c.ogf") + ": ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(viewer.modelPath, dir.file("m/a.ogf"));
    EXPECT_EQ(viewer.model.meshCount, 2u);
    EXPECT_EQ(null.scene.octreeNode->getMaterialCount(), 2u);
    EXPECT_EQ(viewer.steppedPath, dir.file("m/c.ogf"));

    step(1);  // d.ogf
    EXPECT_EQ(viewer.modelPath, dir.file("m/d.ogf"));
    step(1);  // wraps to B.ogf
    EXPECT_EQ(viewer.modelPath, dir.file("m/B.ogf"));
    EXPECT_EQ(viewer.model.meshCount, 1u);
    step(-1);  // back past d.ogf
    EXPECT_EQ(viewer.modelPath, dir.file("m/d.ogf"));
    step(-1);  // c.ogf fails again
    EXPECT_EQ(viewer.modelPath, dir.file("m/d.ogf"));
    step(-1);
    EXPECT_EQ(viewer.modelPath, dir.file("m/a.ogf"));
    EXPECT_EQ(viewer.model.meshCount, 2u);
}

// The step starts from the file's name on disk, whatever case it was opened by.
TEST_F(SteppingViewer, StartsFromTheNameOnDisk)
{
    viewer.steppedPath = dir.path + "\\M\\A.OGF";
    step(1);
    EXPECT_EQ(viewer.steppedPath, dir.path + "\\M\\c.ogf");
    EXPECT_EQ(out, "Loading: " + dir.path + "\\M\\c.ogf ... ERROR\n");
}

TEST_F(SteppingViewer, WalkModeGoesOnWithTheNewModelsCollisionData)
{
    RenderLoopState state;
    carryOutKeyAction(KeyAction::WalkMode, null.scene, viewer.model.viewCentre, state);
    ASSERT_TRUE(null.scene.walking);
    step(-1);  // B.ogf, one mesh of four triangles
    ASSERT_EQ(viewer.modelPath, dir.file("m/B.ogf"));
    irr::scene::ITriangleSelector* selector = null.scene.octreeNode->getTriangleSelector();
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->getTriangleCount(), 4);
    EXPECT_EQ(selector->getReferenceCount(), 2);  // the node's and the animator's
    irr::u32 collisions = 0;
    for (irr::scene::ISceneNodeAnimator* animator : null.scene.camera->getAnimators())
        if (animator->getType() == irr::scene::ESNAT_COLLISION_RESPONSE) {
            ++collisions;
            EXPECT_EQ(static_cast<irr::scene::ISceneNodeAnimatorCollisionResponse*>(animator)->getWorld(), selector);
        }
    EXPECT_EQ(collisions, 1u);
}

TEST_F(SteppingViewer, WithoutWalkModeNoCollisionDataIsBuilt)
{
    step(-1);
    ASSERT_EQ(viewer.modelPath, dir.file("m/B.ogf"));
    EXPECT_EQ(null.scene.octreeNode->getTriangleSelector(), nullptr);
}

TEST_F(SteppingViewer, TheWireframeSettingStaysWithTheNextModel)
{
    RenderLoopState state;
    carryOutKeyAction(KeyAction::ToggleWireframe, null.scene, viewer.model.viewCentre, state);
    step(-1);
    for (irr::u32 i = 0; i < null.scene.octreeNode->getMaterialCount(); ++i)
        EXPECT_TRUE(null.scene.octreeNode->getMaterial(i).Wireframe) << i;
}

TEST_F(SteppingViewer, AFolderWithoutModelsSaysSo)
{
    viewer.steppedPath = dir.file("empty/a.ogf");
    writeFile(dir.file("empty/x.txt"), std::string("x"));
    step(1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "meshlark: " + dir.file("empty/") + ": no model files\n");
    viewer.steppedPath = dir.file("gone/a.ogf");
    step(1);
    EXPECT_EQ(err, "meshlark: " + dir.file("gone/") + ": No such file or directory\n");
    EXPECT_EQ(viewer.model.meshCount, 2u);
}

TEST(CollisionData, LargeModelsSayItBeforeTheBuildStarts)
{
    EXPECT_EQ(collisionDataNotice(0), "");
    EXPECT_EQ(collisionDataNotice(kNoticedCollisionTriangles - 1), "");
    EXPECT_EQ(collisionDataNotice(kNoticedCollisionTriangles), "meshlark: building collision data for 200,000 triangles ...");
    EXPECT_EQ(collisionDataNotice(3920400), "meshlark: building collision data for 3,920,400 triangles ...");
}

}  // namespace
