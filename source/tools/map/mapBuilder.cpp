/*
 * Turns a map description into a qelMapData, stage by stage. Build empties the output, copies the
 * points, then runs regions, grid, sky, lightmaps and actors in that order, since later stages
 * read what earlier ones left: lightmap surfaces are sorted into the grid's sections, and a world
 * component looks its region up among the built regions' floor triangles. Whatever makes the map
 * wrong goes through Fail, which records one message with file and line and ends the build.
 * Whatever can be left out for now goes through Note, and the build carries on.
 */
#include "tools/map/mapBuilder.h"

#include <algorithm>

#include "core/classRegistry.h"
#include "core/memHeap.h"
#include "core/object.h"
#include "core/pakFile.h"
#include "framework/binFile.h"
#include "framework/dict.h"
#include "game/actors/actorFactory.h"
#include "game/components/component.h"
#include "game/components/worldComponent.h"
#include "game/levelData/mapBuild.h"
#include "game/levelData/mapPlacement.h"
#include "game/levelData/mapWriter.h"
#include "renderer/image.h"
#include "renderer/meshFormat.h"
#include "tools/map/engineClasses.h"

namespace {

void Widen(qelBBox& bounds, const float* xyz) { bounds.AddPoint(qelVec3(xyz[0], xyz[1], xyz[2])); }

// Walks the file up to its vertices and widens the box by each position. The box is only ever
// widened, so it must come in cleared, and after a false return it may hold a partial result.
bool ReadMeshBounds(qelBinFile& file, qelBBox& out) {
    file.Read32();  // version
    // These six floats are read only to step over them; the result comes from the vertices alone.
    for (int32 i = 0; i < 6; i++) file.ReadFloat();
    const int32 sections = static_cast<int32>(file.Read32());
    if (file.HasError() || sections < 0) return false;
    for (int32 s = 0; s < sections; s++) {
        char material[512];
        if (!qelMeshFormat::ReadName(file, material, sizeof(material))) return false;
        // Held in 64 bits so the size check cannot wrap: 400,000,000 triangles need 2,400,000,000
        // bytes, more than an int32 holds. A stored count with its top bit set turns negative here
        // and is refused.
        const int64 triangles = static_cast<int32>(file.Read32());
        if (file.HasError() || triangles < 0 || file.Position() + 6 * triangles > file.BufferLength()) return false;
        file.Seek(file.Position() + 6 * triangles);
    }
    const int32 count = static_cast<int32>(file.Read32());
    if (file.HasError() || count < 0) return false;
    // Checked before the loop, so a damaged count cannot start a long run of reads past the end of
    // the data.
    if (static_cast<int64>(count) * qelMeshFormat::STATIC_VERTEX_BYTES > file.BufferLength() - file.Position()) {
        return false;
    }
    for (int32 i = 0; i < count; i++) {
        qelMeshFormat::staticVertex_t v;
        qelMeshFormat::ReadStaticVertex(file, v);
        Widen(out, v.xyz);
    }
    if (file.HasError() || count == 0) return false;
    for (int32 axis = 0; axis < 3; axis++) {
        // A mesh flat along an axis gets a thickness of 8 there, centred on its plane: a floor
        // with every vertex at z 16 comes out as 12 to 20.
        if (out.min[axis] >= out.max[axis]) {
            const float at = out.max[axis];
            out.min[axis] = at - 4.0f;
            out.max[axis] = at + 4.0f;
        }
    }
    return true;
}

// The properties a description gives a component, in the order a
// dictionary keeps them (the order the editor's save writes).
void SetProperties(const mapDescComponent_t& from, mapComponentEntry_t& to) {
    qelDict dict;
    // Keys and values alternate in the list. The i + 1 test drops a last key that has no value: of
    // five strings, the pairs at 0 and 2 are taken and the fifth is ignored.
    for (uint32 i = 0; i + 1 < from.properties.Length(); i += 2) {
        dict.Set(from.properties[i].c_str(), from.properties[i + 1].c_str());
    }
    to.hasProperties = true;
    to.properties.Clear();
    dict.GetMap().ForEach([&to](const qelDict::node_t& node) {
        to.properties.Push(node.key);
        to.properties.Push(node.value);
    });
}

// The first entry of that name wins, or null if there is none. The pointer leads into the actor's
// own list, so it is good only while that list is unchanged.
const mapDescComponent_t* FindDescribed(const mapDescActor_t& actor, const char* className) {
    for (const mapDescComponent_t& component : actor.components) {
        if (component.className == className) return &component;
    }
    return nullptr;
}

// The floor triangles of the built regions, in region order.
qelArray<mapTriangle_t> RegionTriangles(const qelMapData& map) {
    // One triangle is pushed per region with none skipped, so a triangle's index here is its
    // region's index. That is what lets a lookup in this list yield a region number.
    qelArray<mapTriangle_t> triangles;
    for (const mapRegion_t& region : map.regions) {
        mapTriangle_t* triangle = triangles.PushNew();
        for (int32 v = 0; v < 3; v++) {
            const mapPoint_t& point = map.points[static_cast<uint32>(region.points[v])];
            triangle->v[v] = qelVec3(point.x, point.y, point.floorZ);
        }
    }
    return triangles;
}

// A world component's block as the editor saves it: its definition's values
// under the ones the description gives (a map block parsed at load decides
// every property it is read for), and the region its actor stands in.
void SetWorldProperties(const qelDict* definition, const mapDescComponent_t& described, int32 region,
                        mapComponentEntry_t& to) {
    qelDict dict;
    // Null stands for a definition without a block for this component; the description's values
    // and the region then make up the whole block.
    if (definition) {
        definition->GetMap().ForEach([&dict](const qelDict::node_t& node) {
            dict.Set(node.key.c_str(), node.value.c_str());
        });
    }
    // Set after the definition's values so that these replace them: a definition with a=1, b=2 and
    // a description with b=3 give a=1, b=3.
    for (uint32 i = 0; i + 1 < described.properties.Length(); i += 2) {
        dict.Set(described.properties[i].c_str(), described.properties[i + 1].c_str());
    }
    // Set last, so the computed region also replaces a regionID that came from the definition or
    // the description.
    dict.Set("regionID", qelStr::Format("%i", region));
    to.hasProperties = true;
    to.properties.Clear();
    dict.GetMap().ForEach([&to](const qelDict::node_t& node) {
        to.properties.Push(node.key);
        to.properties.Push(node.value);
    });
}

// The grid cell whose bounds hold the point across; when none does, the
// one whose bounds' centre is nearest.
uint32 CellHolding(const qelMapData& map, float x, float y) {
    uint32 nearest = 0;
    float nearestDistance = qelMath::INFINITE_BOUND;
    // Each cell owns two neighbouring floats, x then y, in both arrays: cell 3 is at 6 and 7. The
    // test wants both of them present.
    for (uint32 cell = 0; cell * 2 + 1 < map.cellMins.Length(); cell++) {
        const float minX = map.cellMins[cell * 2], minY = map.cellMins[cell * 2 + 1];
        const float maxX = map.cellMaxs[cell * 2], maxY = map.cellMaxs[cell * 2 + 1];
        // Both edges count as inside, so a point on an edge shared by two cells goes to the
        // lower-numbered one.
        if (x >= minX && x <= maxX && y >= minY && y <= maxY) return cell;
        const float dx = (minX + maxX) * 0.5f - x, dy = (minY + maxY) * 0.5f - y;
        // Squared distances order the cells just as real ones would. For a cell from 0,0 to 10,10
        // and a point at 13,5, dx is -8 and dy 0, giving 64. On a tie the earlier cell stays.
        if (dx * dx + dy * dy < nearestDistance) {
            nearestDistance = dx * dx + dy * dy;
            nearest = cell;
        }
    }
    return nearest;
}

// The mean of the vertices, not weighted by area: corners 0,0 8,0 8,4 and 0,4 give 4,2. The list
// must hold at least one vertex, since the sum is divided by its length.
qelVec3 CentreOf(const qelArray<mapLightmapVertex_t>& vertices) {
    qelVec3 sum(0.0f, 0.0f, 0.0f);
    for (const mapLightmapVertex_t& v : vertices) sum += qelVec3(v.x, v.y, v.z);
    return sum * (1.0f / static_cast<float>(vertices.Length()));
}

// The constructor makes this the builder's test for a built class. For a component, being
// registered is not enough: the class must also derive from qelComponent.
bool ClassRegistered(const char* name, bool component) {
    const qelRuntimeClass* record = qelRuntimeClass::Find(name);
    return record && (!component || record->IsKindOf(qelComponent::s_runtimeClass));
}

}  // namespace

qelMapBuilder::qelMapBuilder() : m_classBuilt(ClassRegistered) {}

// Returns false both for a file that is absent or empty and for one that does not parse, so
// BuildGrid treats the two alike. The box is meaningful only after true.
bool MapBuilder_MeshBounds(const char* name, qelBBox& out) {
    void* data = nullptr;
    const int32 size = g_pPakFile->OpenFile(name, &data, g_tagFile);
    if (size <= 0 || !data) return false;
    qelBinFile file;
    file.Attach(data, size, true);
    out.Clear();
    return ReadMeshBounds(file, out);
}

// Returns false so that a caller can record the error and leave in one statement. Each call
// replaces the message, so a caller must stop at once for the first error to be the one reported.
bool qelMapBuilder::Fail(const qelMapDescription& description, int32 line, const char* message) {
    m_error = qelStr::Format("%s:%d: %s", description.fileName.c_str(), line, message);
    return false;
}

// Notes pile up over one build, in the order met, and do not affect its result.
void qelMapBuilder::Note(const qelMapDescription& description, int32 line, const char* message) {
    m_notes.Push(qelStr::Format("%s:%d: %s", description.fileName.c_str(), line, message));
}

bool qelMapBuilder::Build(const qelMapDescription& description, qelMapData& out) {
    // The output and the messages are reset so that nothing from an earlier build remains. After a
    // false return the output holds whatever the finished stages wrote.
    out = qelMapData();
    m_notes.Clear();
    m_error = "";
    // Copied in order, so the point indices in the description's triangles hold for the output's
    // points too.
    for (const mapPoint_t& point : description.points) out.points.Push(point);
    if (!BuildRegions(description, out) || !BuildGrid(description, out)) return false;
    BuildSky(description, out);
    return BuildLightmaps(description, out) && BuildActors(description, out);
}

// The pages are pictures of our own; only an exact page size is taken, and
// it is checked before the page is made.
bool qelMapBuilder::BuildLightmapPage(const qelMapDescription& description, const mapDescLightmapPage_t& page,
                                      qelMapData& out) {
    constexpr int32 SIDE = mapFile::LIGHTMAP_PAGE_SIDE;
    qelImage picture;
    picture.LoadFromFile(page.picture.c_str());
    if (picture.IsEmpty()) {
        return Fail(description, page.line, qelStr::Format("lightmap page %s cannot be read", page.picture.c_str()));
    }
    // Both pairs of sizes must match, because the loop below reads SIDE * SIDE pixels as one
    // unbroken run.
    if (picture.m_pictureWidth != SIDE || picture.m_pictureHeight != SIDE || picture.m_width != SIDE ||
        picture.m_height != SIDE) {
        return Fail(description, page.line,
                    qelStr::Format("lightmap page %s is %d x %d, not %d x %d", page.picture.c_str(),
                                   picture.m_pictureWidth, picture.m_pictureHeight, SIDE, SIDE));
    }
    qelArray<uint8> texels;
    texels.Resize(mapFile::LIGHTMAP_PAGE_BYTES + 1);
    // The page always takes four bytes a texel. A picture without alpha gets 255 as the fourth:
    // 10, 20, 30 becomes 10, 20, 30, 255.
    const int32 bytesPerPixel = picture.m_hasAlpha ? 4 : 3;
    for (int32 i = 0; i < SIDE * SIDE; i++) {
        const uint8* pixel = picture.m_pData + static_cast<size_t>(i) * bytesPerPixel;
        for (int32 c = 0; c < 4; c++) *texels.PushNew() = c < bytesPerPixel ? pixel[c] : 255;
    }
    // Pages are pushed in the description's order, and lookups keep the description's page numbers
    // unchanged, so this order must not change.
    if (!MapFile_CompressLightmapPage(texels.begin(), *out.lightmaps.compressedPages.PushNew())) {
        return Fail(description, page.line, qelStr::Format("lightmap page %s cannot be compressed", page.picture.c_str()));
    }
    return true;
}

// Each surface joins the grid section of its centre as one lookup of its own.
bool qelMapBuilder::BuildLightmaps(const qelMapDescription& description, qelMapData& out) {
    // Without pages the lightmaps stay marked as not present, and any surfaces described are
    // ignored.
    if (description.lightmapPages.Length() == 0) return true;
    for (const mapDescLightmapPage_t& page : description.lightmapPages) {
        if (!BuildLightmapPage(description, page, out)) return false;
    }
    out.lightmaps.present = true;
    // Every grid section gets a lightmap section, even one that stays empty, so that a cell number
    // can index this list directly. BuildGrid must therefore have run.
    for (uint32 cell = 0; cell < out.sections.Length(); cell++) out.lightmaps.sections.PushNew()->lookups.Clear();
    for (const mapDescLightmapSurface_t& surface : description.lightmapSurfaces) {
        const qelVec3 centre = CentreOf(surface.vertices);
        // Only x and y choose the section; the height of the centre plays no part.
        mapLightmapSection_t& section = out.lightmaps.sections[CellHolding(out, centre.x, centre.y)];
        mapLightmapLookup_t* lookup = section.lookups.PushNew();
        *lookup = mapLightmapLookup_t();
        lookup->page = surface.page;
        lookup->vertices = surface.vertices;
        lookup->indices = surface.indices;
    }
    return true;
}

bool qelMapBuilder::BuildRegions(const qelMapDescription& description, qelMapData& out) {
    qelArray<mapBuildRegion_t> regions;
    for (const mapDescTriangle_t& triangle : description.triangles) {
        if (!CheckWinding(description, triangle)) return false;
        // The new entry is reset straight after the push, so fields not filled here hold their
        // defaults. The other lists in this builder are filled the same way.
        mapBuildRegion_t* region = regions.PushNew();
        *region = mapBuildRegion_t();
        // The set's record is copied into the region, so triangles sharing a set each carry their
        // own copy. The number must be a valid index into the sets.
        region->record = description.sets[static_cast<uint32>(triangle.set)];
        for (int32 i = 0; i < 3; i++) region->points[i] = triangle.points[i];
        region->drawOrder = triangle.drawOrder;
    }
    MapFile_BuildRegions(out.points, regions, out);
    return true;
}

// The game refuses a region of any other winding; the author learns it here,
// with the line to mend.
bool qelMapBuilder::CheckWinding(const qelMapDescription& description, const mapDescTriangle_t& triangle) {
    const auto point = [&](int32 v) -> const mapPoint_t& {
        return description.points[static_cast<uint32>(triangle.points[v])];
    };
    // With x to the right and y up the page, 0,0 4,0 0,4 passes, while the same corners as 0,0 0,4
    // 4,0 are refused.
    if (MapBuild_CounterClockwise(point(0), point(1), point(2))) return true;
    // Point names run parallel to the points, so one index serves both. The text belongs to the
    // description and outlives the message built from it.
    const auto name = [&](int32 v) { return description.pointNames[static_cast<uint32>(triangle.points[v])].c_str(); };
    return Fail(description, triangle.line,
                qelStr::Format("triangle %s %s %s does not run counter-clockwise seen from above, or has no area",
                               name(0), name(1), name(2)));
}

bool qelMapBuilder::BuildGrid(const qelMapDescription& description, qelMapData& out) {
    qelArray<mapPlacementEntry_t> placements;
    for (const mapDescPlacement_t& described : description.placements) {
        mapPlacementEntry_t* placement = placements.PushNew();
        *placement = mapPlacementEntry_t();
        placement->record = described.record;
        placement->meshName = described.mesh;
        qelBBox meshBounds;
        const bool hasMesh = MapBuilder_MeshBounds(described.mesh.c_str(), meshBounds);
        // A missing mesh does not stop the build: the placement stays in the grid, and its bounds
        // are worked out without a mesh box.
        if (!hasMesh) Note(description, described.line, qelStr::Format("mesh %s not found", described.mesh.c_str()));
        const qelBBox bounds = MapPlacement_Bounds(described.record, hasMesh ? &meshBounds : nullptr);
        placement->record.boundsMin = bounds.min;
        placement->record.boundsMax = bounds.max;
    }
    if (MapFile_BuildGrid(placements, out.points, out)) return true;
    // The span comes from the placements together, not from a single one, so the first one's line
    // stands for them all.
    return Fail(description, description.placements[0].line,
                qelStr::Format("the placements span more than %d grid cells", MAP_GRID_MAX_CELLS));
}

void qelMapBuilder::BuildSky(const qelMapDescription& description, qelMapData& out) {
    // Each layer is stored at the slot its number names, so of two layers with the same number the
    // later one stays. With no layers the sky remains not present.
    for (const mapDescSkyLayer_t& layer : description.sky) {
        out.sky.present = true;
        out.sky.materials[layer.layer] = layer.material;
        out.sky.layers[layer.layer] = layer.settings;
    }
}

bool qelMapBuilder::BuildActors(const qelMapDescription& description, qelMapData& out) {
    // Gathered once for all actors, and only after BuildRegions has filled the output's regions.
    m_triangles = RegionTriangles(out);
    for (const mapDescActor_t& actor : description.actors) {
        if (!BuildActor(description, actor, out)) return false;
    }
    return true;
}

// False means an error that ends the build. True means the actor was either added or left out with
// a note.
bool qelMapBuilder::BuildActor(const qelMapDescription& description, const mapDescActor_t& actor, qelMapData& out) {
    const qelSharedPtr<qelActorDefinition> definition = g_pActorFactory->FindDefinition(actor.header.type);
    if (!definition.IsValid()) {
        return Fail(description, actor.line, qelStr::Format("no actor definition has type %d", actor.header.type));
    }
    qelStr className("qelActor");
    definition->dictionary->GetString("className", className);
    // Asked before whether the class is built; the other way round, a misspelled name would pass
    // as a class still to come and be left out with a mere note.
    if (!EngineClass_IsKnown(className.c_str())) {
        return Fail(description, actor.line,
                    qelStr::Format("type %d's class %s is no engine class", actor.header.type, className.c_str()));
    }
    if (!m_classBuilt(className.c_str(), false)) {
        Note(description, actor.line,
             qelStr::Format("actor %d left out: its class %s is not built yet", actor.header.type, className.c_str()));
        // The build goes on without this actor, and its components are not looked at.
        return true;
    }
    mapActorEntry_t entry;
    entry.header = actor.header;
    entry.hasComponentList = true;
    // The definition's components first, then those the description adds.
    qelArray<mapDescComponent_t> wanted;
    // If the definition lists A and B and the description gives B and C, the result is A without
    // properties, B as described, then C.
    for (const qelStr& name : definition->componentNames) {
        const mapDescComponent_t* described = FindDescribed(actor, name.c_str());
        mapDescComponent_t component;
        component.className = name;
        // A component the description never mentions has no line of its own, so messages about it
        // point at the actor.
        component.line = actor.line;
        if (described) component = *described;
        wanted.Push(component);
    }
    for (const mapDescComponent_t& component : actor.components) {
        bool inDefinition = false;
        for (const qelStr& name : definition->componentNames) inDefinition |= name == component.className;
        if (!inDefinition) wanted.Push(component);
    }
    for (const mapDescComponent_t& component : wanted) {
        if (!EngineClass_IsKnown(component.className.c_str())) {
            return Fail(description, component.line,
                        qelStr::Format("%s is no engine class", component.className.c_str()));
        }
        if (!m_classBuilt(component.className.c_str(), true)) {
            Note(description, component.line,
                 qelStr::Format("component %s of actor %d left out: not built yet", component.className.c_str(),
                                actor.header.type));
            // Only this component is dropped; the actor is still written with the rest.
            continue;
        }
        mapComponentEntry_t* written = entry.components.PushNew();
        *written = mapComponentEntry_t();
        written->className = component.className;
        // Matched by exact class name, so a class derived from the world component takes the other
        // branch. A world component always gets a full property block; any other gets one only if
        // the description gives it properties.
        if (component.className == qelWorldComponent::s_runtimeClass.m_pName) {
            const qelVec3 origin(actor.header.origin[0], actor.header.origin[1], actor.header.origin[2]);
            SetWorldProperties(definition->ComponentBlock(component.className.c_str()), component,
                               MapBuild_RegionOfPoint(m_triangles, origin), *written);
        } else if (component.properties.Length() > 0) {
            SetProperties(component, *written);
        }
    }
    // Added only once every component has passed, so an actor that failed halfway never reaches
    // the output.
    out.actors.Push(entry);
    return true;
}
