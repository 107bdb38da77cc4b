// meshlark-info --gltf: a model, or every model of a folder, written as
// binary glTF (gltf/gltf_export.h).
//
//   meshlark-info --gltf OUT.glb [--meshes DIR] [--textures DIR] [--no-motions] MODEL
//   meshlark-info --gltf OUTDIR [--meshes DIR] [--textures DIR] [--no-motions] FOLDER
//
// A folder run writes each model file under FOLDER to the same relative path
// under OUTDIR with the extension .glb, and ends with totals. Exit code 0:
// everything written; 1: a model failed or a file could not be written;
// 2: usage.
#pragma once

// True when the command line asks for an export.
bool isGltfCommand(int argc, char** argv);

int gltfCommand(int argc, char** argv);
