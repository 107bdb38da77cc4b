// Buffer views and accessors over the document's one binary buffer.
#include "gltf/gltf_document.h"

namespace {

// Bytes per component: unsigned byte 1, unsigned short 2, and any other component type (float,
// unsigned int) 4.
size_t componentSize(int componentType)
{
    switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return 1;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        return 2;
    default:
        return 4;
    }
}

// Components per element; SCALAR and any kind not listed count as 1.
size_t componentsOf(int type)
{
    switch (type) {
    case TINYGLTF_TYPE_VEC2:
        return 2;
    case TINYGLTF_TYPE_VEC3:
        return 3;
    case TINYGLTF_TYPE_VEC4:
        return 4;
    case TINYGLTF_TYPE_MAT4:
        return 16;
    default:
        return 1;
    }
}

}  // namespace

int addBufferView(GltfDocument& doc, const void* bytes, size_t size, int target)
{
    // Zero bytes pad the buffer to a 4-byte boundary so every view starts on a multiple of 4; a
    // 10-byte buffer gets 2 pad bytes and the view starts at 12.
    while (doc.bin.size() % 4 != 0)
        doc.bin.push_back(0);
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = doc.bin.size();
    view.byteLength = size;
    view.target = target;
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    doc.bin.insert(doc.bin.end(), from, from + size);
    doc.gltf.bufferViews.push_back(view);
    return static_cast<int>(doc.gltf.bufferViews.size() - 1);
}

uint8_t* appendBufferView(GltfDocument& doc, size_t size, int target, int& view)
{
    while (doc.bin.size() % 4 != 0)
        doc.bin.push_back(0);
    tinygltf::BufferView bufferView;
    bufferView.buffer = 0;
    bufferView.byteOffset = doc.bin.size();
    bufferView.byteLength = size;
    bufferView.target = target;
    // The allocator leaves these bytes unwritten, so the caller must fill all size of them.
    doc.bin.resize(doc.bin.size() + size);
    doc.gltf.bufferViews.push_back(bufferView);
    view = static_cast<int>(doc.gltf.bufferViews.size() - 1);
    // The pointer holds only until the buffer grows again, since a later append may move its
    // storage.
    return doc.bin.data() + bufferView.byteOffset;
}

int addAccessorOver(GltfDocument& doc, int view, size_t count, int type, int componentType)
{
    tinygltf::Accessor accessor;
    accessor.bufferView = view;
    // Offset 0 covers the whole view; a caller placing several accessors in one view sets
    // byteOffset afterwards.
    accessor.byteOffset = 0;
    accessor.count = count;
    accessor.type = type;
    accessor.componentType = componentType;
    doc.gltf.accessors.push_back(accessor);
    return static_cast<int>(doc.gltf.accessors.size() - 1);
}

int addAccessor(GltfDocument& doc, const void* bytes, size_t count, int type, int componentType,
                int target)
{
    tinygltf::Accessor accessor;
    // The view's length is count × components × component size: 5 VEC3 floats give 5 × 3 × 4 = 60
    // bytes.
    accessor.bufferView =
        addBufferView(doc, bytes, count * componentsOf(type) * componentSize(componentType), target);
    accessor.byteOffset = 0;
    accessor.count = count;
    accessor.type = type;
    accessor.componentType = componentType;
    doc.gltf.accessors.push_back(accessor);
    return static_cast<int>(doc.gltf.accessors.size() - 1);
}
