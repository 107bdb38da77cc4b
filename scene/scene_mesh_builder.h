// The engine mesh of a loaded model.
//
// SceneMeshBuilder turns the geometry of a ModelContainer into one Irrlicht
// SMesh: mesh buffer i is built from mesh record i, so that buffer, material
// and record numbers stay equal, also for records without vertices. Positions
// and normals get their y negated back to the file's axes; colours are opaque
// white; texture coordinates and index order are kept as they are.
//
// build reads only the geometry of the records and trusts the container's
// invariants (the loader checks them): every index is below its record's
// vertex count and every array holds its record's count of entries. It sets no
// material, texture or flag: a buffer it refills keeps the ones it had.
#pragma once

#include <irrlicht.h>

#include "model/model_container.h"

class SceneMeshBuilder {
public:
    // Makes an empty mesh; the builder holds one reference to it.
    SceneMeshBuilder();
    // Drops the builder's reference to the mesh.
    ~SceneMeshBuilder();
    SceneMeshBuilder(const SceneMeshBuilder&) = delete;
    SceneMeshBuilder& operator=(const SceneMeshBuilder&) = delete;

    // Makes the mesh hold exactly one buffer per mesh record of the model,
    // refilling the buffers it has, adding missing ones and releasing the rest.
    void build(const ModelContainer& model);

    irr::scene::SMesh* mesh;
};
