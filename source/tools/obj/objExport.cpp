#include "tools/obj/objExport.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "core/cmd.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "framework/array.h"
#include "game/animation/animManager.h"
#include "math/matrix.h"
#include "renderer/material.h"
#include "renderer/meshFormat.h"
#include "renderer/renderResources.h"
#include "renderer/skinnedMesh.h"
#include "renderer/staticMesh.h"
#include "rhi/rhiResources.h"
#include "system/outputFile.h"
#include "system/outputPair.h"
#include "system/system.h"
#include "tools/progress/heldBuilds.h"

namespace {

constexpr float POSITION_SCALE = 256.0f;

using qelMeshFormat::skinnedVertex_t;
using qelMeshFormat::staticVertex_t;

qelStr FilePart(const char* name) {
    qelStr part(name);
    part.StripPath();
    return part;
}

// The texture a section's material draws with: its first sampler that has one.
const qelTexture* FirstTexture(const qelMaterial* material) {
    if (!material) return nullptr;
    for (const qelMaterial::sampler_t& sampler : material->m_samplers) {
        if (sampler.texture.IsValid()) return sampler.texture.Get();
    }
    return nullptr;
}

// A file the export reads: its name below the base path, and what it is to
// the export ("mesh").
struct input_t {
    const char* name;
    const char* kind;
};

// The OBJ and MTL being written, in the working folder, by the rule every
// tool keeps (system/outputFile.h): a folder, a file the user may not write
// or one of the files the export reads (the mesh or animation as a loose
// file) is refused, and both files are written under temporary names and
// put in place together once whole (system/outputPair.h), so a failed export
// leaves the old ones.
class objFiles_t {
public:
    // `inputs`: the names of the files the export reads, below the base path.
    objFiles_t(const char* command, const qelStr& baseName, std::initializer_list<input_t> inputs)
        : m_command(command), m_baseName(baseName) {
        for (const input_t& input : inputs) m_inputs.Push(input);
    }
    ~objFiles_t() {
        Discard(m_obj, m_bObjMade, m_objTemporary);
        Discard(m_mtl, m_bMtlMade, m_mtlTemporary);
    }

    bool Open() {
        m_mtlName = m_baseName + ".mtl";
        m_objName = m_baseName + ".obj";
        for (const qelStr* name : {&m_mtlName, &m_objName}) {
            if (!IsNotAnInput(*name)) return false;
            if (const int32 refusal = Sys_OutputRefusal(name->c_str())) return Refuse(*name, refusal);
        }
        if (const int32 failure = Sys_MakeTemporary(m_mtlName.c_str(), m_mtlTemporary)) return Refuse(m_mtlName, failure);
        m_bMtlMade = true;
        m_mtl = std::fopen(m_mtlTemporary.c_str(), "w");
        if (!m_mtl) return Refuse(m_mtlName, errno);
        if (const int32 failure = Sys_MakeTemporary(m_objName.c_str(), m_objTemporary)) return Refuse(m_objName, failure);
        m_bObjMade = true;
        m_obj = std::fopen(m_objTemporary.c_str(), "w");
        if (!m_obj) return Refuse(m_objName, errno);
        std::fprintf(m_obj, "mtllib %s.mtl\n", m_baseName.c_str());
        return true;
    }

    void Vertex(const float* xyz, float u, float v, const float* normal) {
        std::fprintf(m_obj, "v %f %f %f\n", xyz[0] / POSITION_SCALE, xyz[1] / POSITION_SCALE, xyz[2] / POSITION_SCALE);
        std::fprintf(m_obj, "vt %f %f\n", u, v);
        std::fprintf(m_obj, "vn %f %f %f\n", normal[0], normal[1], normal[2]);
    }

    // The section's object line, its material entry and texture, its
    // triangles. `materialName` is the name the mesh gives the section.
    bool Section(int32 number, const char* materialName, const qelMaterial* loaded, const uint16* indices,
                 uint32 triangles) {
        const qelStr name = ApartName(materialName, number);
        // A material that does not exist loads as the default one: its
        // texture and colour are not the section's.
        const qelMaterial* material = loaded && strcasecmp(loaded->GetName(), materialName) == 0 ? loaded : nullptr;
        std::fprintf(m_obj, "o section_%03d\n", number);
        std::fprintf(m_obj, "usemtl %s\n", name.c_str());
        const qelTexture* texture = FirstTexture(material);
        const qelStr textureName = texture ? FilePart(texture->GetName()) : qelStr();
        const float* colour = material ? material->m_diffuseColor : nullptr;
        std::fprintf(m_mtl, "newmtl %s\n", name.c_str());
        // An untextured material has no texture line: an empty one names no file.
        if (texture) std::fprintf(m_mtl, "map_Kd %s\n", textureName.c_str());
        std::fprintf(m_mtl, "Kd %f %f %f\n", colour ? colour[0] : 1.0f, colour ? colour[1] : 1.0f,
                     colour ? colour[2] : 1.0f);
        std::fprintf(m_mtl, "Ks 1.000000 1.000000 1.000000\n\n");
        if (texture && !CopyTexture(texture->GetName(), textureName)) return false;
        for (uint32 t = 0; t < triangles; t++) {
            const int32 a = indices[3 * t] + 1;
            const int32 b = indices[3 * t + 1] + 1;
            const int32 c = indices[3 * t + 2] + 1;
            std::fprintf(m_obj, "f %i/%i/%i %i/%i/%i %i/%i/%i\n", a, a, a, b, b, b, c, c, c);
        }
        return true;
    }

    // Both files closed and put in place; false, with a warning, when one
    // was not written whole (and then neither is placed).
    bool Close() {
        for (auto [file, name] : {std::pair{&m_obj, &m_objName}, std::pair{&m_mtl, &m_mtlName}}) {
            const int32 failure = Finish(*file);
            if (failure != 0) return Refuse(*name, failure);
        }
        // Placing takes the temporaries away, whatever the result.
        m_bMtlMade = m_bObjMade = false;
        const char* const from[2] = {m_mtlTemporary.c_str(), m_objTemporary.c_str()};
        const char* const to[2] = {m_mtlName.c_str(), m_objName.c_str()};
        const outputPairResult_t placed = Sys_PlaceTogether(from, to);
        if (placed.reason != 0) return Refuse(placed.failed == 0 ? m_mtlName : m_objName, placed.reason);
        g_pSystem->Printf("%s: wrote %s and %s\n", m_command, m_objName.c_str(), m_mtlName.c_str());
        return true;
    }

private:
    // False, with the warning, when the output is one of the files read.
    bool IsNotAnInput(const qelStr& output) const {
        for (const input_t& input : m_inputs) {
            if (!Sys_SameFile(qelStr::MakeBasePath(input.name).c_str(), output.c_str())) continue;
            g_pSystem->Warning("%s: could not write %s: it is the %s itself\n", m_command, output.c_str(), input.kind);
            return false;
        }
        return true;
    }

    // A material name an earlier section already took gets the section's
    // number after it: read back, two sections of one name would each take
    // the faces of both.
    qelStr ApartName(const char* name, int32 number) {
        for (const qelStr& taken : m_takenNames) {
            if (taken == name) return qelObjExport::NameApart(name, number);
        }
        m_takenNames.Push(qelStr(name));
        return qelStr(name);
    }

    // A texture the packages do not hold is left out without a word.
    bool CopyTexture(const char* resourceName, const qelStr& fileName) {
        void* data = nullptr;
        const int32 length = g_pPakFile->OpenFile(resourceName, &data, g_tagFile);
        if (length < 0 || !data) return true;
        const int32 failure = Sys_ReplaceFile(fileName.c_str(), [data, length](const char* written) {
            return Sys_WriteBytes(written, data, static_cast<size_t>(length));
        });
        QEL_FREE(data);
        return failure == 0 || Refuse(fileName, failure);
    }

    // Closes the file: 0, or why it was not written whole.
    static int32 Finish(FILE*& file) {
        FILE* closing = std::exchange(file, nullptr);
        return Sys_CloseWrittenFile(closing) ? 0 : errno;
    }

    // What a failed export made goes: the file is closed and its temporary
    // removed (only one this export made).
    static void Discard(FILE*& file, bool& made, const std::string& temporary) {
        if (file) std::fclose(file);
        file = nullptr;
        if (made) unlink(temporary.c_str());
        made = false;
    }

    // A texture copy that fails stops the export too: the warning says so,
    // since the file it names is not the OBJ.
    bool Refuse(const qelStr& name, int32 reason) const {
        g_pSystem->Warning("%s: could not write %s: %s; %s and %s are not written\n", m_command, name.c_str(),
                           Sys_FailureText(reason), m_objName.c_str(), m_mtlName.c_str());
        return false;
    }

    const char* m_command;
    qelStr m_baseName;
    qelArray<input_t> m_inputs{2};
    qelStr m_objName;
    qelStr m_mtlName;
    std::string m_objTemporary;
    std::string m_mtlTemporary;
    FILE* m_obj = nullptr;
    FILE* m_mtl = nullptr;
    // Whether each temporary was made and is not yet placed.
    bool m_bObjMade = false;
    bool m_bMtlMade = false;
    qelArray<qelStr> m_takenNames{16};
};

// A GPU buffer's bytes read back through the rendering interface.
bool ReadBuffer(qelRHIBuffer* buffer, qelArray<uint8>& bytes) {
    buffer->Bind();
    const void* mapped = buffer->AllocateAndMap(RBA_READWRITE, false);
    if (mapped) {
        bytes.Resize(buffer->m_dwSize + 1);
        bytes.Clear();
        const auto* from = static_cast<const uint8*>(mapped);
        for (uint32 i = 0; i < buffer->m_dwSize; i++) bytes.Push(from[i]);
        buffer->Unmap();
    }
    buffer->Unbind();
    return mapped != nullptr;
}

// The first key of a node in an animation: frame 0 when it has frames,
// else its base pose; a node the animation does not hold stays in place.
animKey_s FirstKey(const anim_s& anim, uint32 node) {
    if (node < anim.frames.Length() && anim.frames[node].Length() > 0) return anim.frames[node][0];
    if (node < anim.basePose.Length()) return anim.basePose[node];
    return animKey_s();
}

// The bone matrices of the pose: W = L x P from bone 0 down the child
// lists. The lists come from a file: a child out of range or a bone
// reached twice (a cycle) refuses the pose rather than run without end.
class posedSkeleton_t {
public:
    posedSkeleton_t(const qelSkinnedMesh& mesh, const anim_s& anim) : m_mesh(mesh), m_anim(anim) {}

    bool Build() {
        const uint32 bones = m_mesh.m_nodes.Length();
        m_matrices.Resize(bones + 1);
        m_visited.Resize(bones + 1);
        for (uint32 b = 0; b < bones; b++) {
            m_matrices.Push(qelMatrix());
            m_visited.Push(false);
        }
        return Pose(0, qelMatrix());
    }

    const qelMatrix& operator[](uint32 bone) const { return m_matrices[bone]; }

private:
    bool Pose(uint32 bone, const qelMatrix& parent) {
        if (bone >= m_matrices.Length() || m_visited[bone]) {
            g_pSystem->Warning("exportanimobj: %s: the child lists reach bone %u %s\n", m_mesh.GetName(), bone,
                               bone >= m_matrices.Length() ? "past the skeleton" : "twice");
            return false;
        }
        m_visited[bone] = true;
        const animKey_s key = FirstKey(m_anim, bone);
        qelMatrix local(key.rotation);
        local.SetTranslation(key.translation);
        m_matrices[bone] = local * parent;
        if (bone >= m_mesh.m_children.Length()) return true;
        for (uint16 child : m_mesh.m_children[bone]) {
            if (!Pose(child, m_matrices[bone])) return false;
        }
        return true;
    }

    const qelSkinnedMesh& m_mesh;
    const anim_s& m_anim;
    qelArray<qelMatrix> m_matrices{64};
    qelArray<bool> m_visited{64};
};

// A mesh or animation that gave nothing to export, not there or not
// loaded (its loader says why); false.
bool NotLoaded(const char* command, const char* name, const char* kind) {
    if (!g_pPakFile->FileExists(name)) {
        g_pSystem->Warning("%s: there is no %s %s; nothing is written\n", command, kind, name);
    } else {
        g_pSystem->Warning("%s: the %s %s did not load; nothing is written\n", command, kind, name);
    }
    return false;
}

}  // namespace

qelStr qelObjExport::NameApart(const char* name, int32 section) {
    return qelStr::Format("%s%c%i", name, APART_MARK, section);
}

qelStr qelObjExport::SharedName(const qelStr& name) {
    int32 end = name.Length();
    while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9') end--;
    if (end == name.Length() || end < 2 || name[end - 1] != APART_MARK) return name;
    return qelStr(name.c_str(), end - 1);
}

qelStr qelObjExport::BaseName(const char* meshName) {
    qelStr name = FilePart(meshName);
    name.StripExtension();
    return name;
}

qelStr qelObjExport::DefaultAnimName(const char* meshName) {
    return qelStr::Format("%s%s.anim", qelAnimManager::FOLDER, BaseName(meshName).c_str());
}

bool qelObjExport::ExportStatic(const char* meshName) {
    const qelRefCountPtr<qelStaticMesh> mesh = g_pRenderResources->LoadStaticMesh(meshName, RBU_STATIC, false);
    if (!mesh.IsValid() || !mesh->m_loaded || !mesh->m_pVertexBuffer.IsValid() || !mesh->m_pIndexBuffer.IsValid()) {
        return NotLoaded("exportobj", meshName, "mesh");
    }
    objFiles_t files("exportobj", BaseName(meshName), {{meshName, "mesh"}});
    if (!files.Open()) return false;
    // The loader keeps 1 - v of the file; OBJ's v is the file's, as the
    // importer writes it.
    for (const staticVertex_t& v : mesh->m_vertices) files.Vertex(v.xyz, v.st[0], 1.0f - v.st[1], v.normal);
    for (uint32 s = 0; s < mesh->m_sections.Length(); s++) {
        const qelStaticMesh::section_t& section = mesh->m_sections[s];
        const uint32 first = static_cast<uint32>(section.firstIndex);
        const uint32 triangles = static_cast<uint32>(section.indexCount) / 3;
        if (first + triangles * 3 > mesh->m_indices.Length()) return false;
        const uint16* indices = triangles > 0 ? &mesh->m_indices[first] : nullptr;
        if (!files.Section(static_cast<int32>(s), section.name.c_str(), section.material.Get(), indices, triangles)) {
            return false;
        }
    }
    return files.Close();
}

bool qelObjExport::ExportSkinned(const char* meshName, const char* animName) {
    const qelRefCountPtr<qelSkinnedMesh> mesh = g_pRenderResources->LoadSkinnedMesh(meshName, false);
    if (!mesh.IsValid() || !mesh->m_pVertexBuffer.IsValid()) return NotLoaded("exportanimobj", meshName, "mesh");
    const qelStr animation = animName ? qelStr(animName) : DefaultAnimName(meshName);
    const animBlock_s* block = qelAnimManager::Load(animation.c_str());
    if (!block) return NotLoaded("exportanimobj", animation.c_str(), "animation");
    if (block->anims.Length() < 2) {
        g_pSystem->Warning("exportanimobj: %s holds %u animations; the pose is the second's\n", animation.c_str(),
                           block->anims.Length());
        return false;
    }
    const uint32 bones = mesh->m_nodes.Length();
    if (bones == 0) {
        g_pSystem->Warning("exportanimobj: %s has no bones\n", meshName);
        return false;
    }
    posedSkeleton_t pose(*mesh, block->anims[1]);
    if (!pose.Build()) return false;

    qelArray<uint8> vertexBytes(4096);
    qelRHIBuffer* vertexBuffer = mesh->m_pVertexBuffer.Get();
    if (vertexBuffer->m_dwStride != sizeof(skinnedVertex_t) || !ReadBuffer(vertexBuffer, vertexBytes)) return false;
    const uint32 vertexCount = vertexBuffer->m_dwSize / vertexBuffer->m_dwStride;
    qelArray<skinnedVertex_t> vertices(4096);
    vertices.Resize(vertexCount + 1);
    for (uint32 i = 0; i < vertexCount; i++) {
        skinnedVertex_t v;
        std::memcpy(&v, &vertexBytes[i * sizeof(skinnedVertex_t)], sizeof(v));
        if (v.node >= bones) {
            g_pSystem->Warning("exportanimobj: %s: vertex %u is on bone %u of %u\n", meshName, i, v.node, bones);
            return false;
        }
        vertices.Push(v);
    }

    objFiles_t files("exportanimobj", BaseName(meshName), {{meshName, "mesh"}, {animation.c_str(), "animation"}});
    if (!files.Open()) return false;
    for (const skinnedVertex_t& v : vertices) {
        const qelVec3 posed = pose[v.node].TransformPoint(qelVec3(v.xyz[0], v.xyz[1], v.xyz[2]));
        const float xyz[3] = {posed.x, posed.y, posed.z};
        files.Vertex(xyz, v.st[0], 1.0f - v.st[1], v.normal);
    }
    qelArray<uint8> indexBytes(4096);
    for (uint32 s = 0; s < mesh->m_sections.Length(); s++) {
        const qelSkinnedMesh::section_t& section = mesh->m_sections[s];
        if (!section.indexBuffer.IsValid()) continue;
        qelRHIBuffer* buffer = section.indexBuffer.Get();
        if (buffer->m_dwStride != sizeof(uint16) || !ReadBuffer(buffer, indexBytes)) return false;
        const uint32 triangles = buffer->m_dwSize / buffer->m_dwStride / 3;
        qelArray<uint16> indices(64);
        indices.Resize(triangles * 3 + 1);
        for (uint32 i = 0; i < triangles * 3; i++) {
            uint16 index;
            std::memcpy(&index, &indexBytes[i * 2], sizeof(index));
            indices.Push(index);
        }
        const qelMaterial* material = section.material.Get();
        if (!files.Section(static_cast<int32>(s), material ? material->GetName() : "", material, indices.Data(),
                           triangles)) {
            return false;
        }
    }
    return files.Close();
}

namespace {

void ExportObj_f() {
    if (Cmd_Argc() != 2) {
        g_pSystem->Printf("exportobj <file.staticmesh>\n");
        return;
    }
    // The mesh is loaded as the game draws it, which takes the renderer: an
    // export asked for in autoexec.cfg waits, as the builds do, until it is up.
    if (HeldBuilds_Hold()) return;
    qelObjExport::ExportStatic(Cmd_Argv(1));
}

void ExportAnimObj_f() {
    if (Cmd_Argc() != 2 && Cmd_Argc() != 3) {
        g_pSystem->Printf("exportanimobj <file.skinnedmesh> <file.anim (optional)>\n");
        return;
    }
    if (HeldBuilds_Hold()) return;
    qelObjExport::ExportSkinned(Cmd_Argv(1), Cmd_Argc() == 3 ? Cmd_Argv(2) : nullptr);
}

qelCommand s_exportObj("exportobj", ExportObj_f);
qelCommand s_exportAnimObj("exportanimobj", ExportAnimObj_f);

}  // namespace
