// Boxes as OGF meshes, for tests that look at whole models: framing, orbit
// mode, pictures.
#pragma once

#include <string>

#include "writers/model_writer.h"

// A box from low to high with its faces turned outwards (the engine draws
// faces whose corners run clockwise seen from the front), textured with the
// whole texture on every face, shader "default". The mesh's own box in the
// file is left empty, as real files often leave it.
writer::OgfMesh boxMesh(writer::V3 low, writer::V3 high, const std::string& texture);

// A version-4 OGF file of the boxes, whose root box, and so the viewer's
// starting point, is the single point at the origin.
Bytes boxModel(const std::vector<writer::OgfMesh>& boxes);
