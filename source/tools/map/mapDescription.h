#pragma once
// A level described as text, the map builder's input. Read through the
// engine's lexer; every mistake is the parser's fatal error naming the file
// and line. ('//' starts a comment; names are identifiers; angles are
// radians.)
//
//   point <name> <x> <y> <z> [ceiling <height>]
//   regionset <name> {
//       flag "<flag name>"               any flag of the three flag words, once each
//       "<field label>" <value> ...      e.g. "Water Height" -128, "Arg 1" 10
//   }
//   triangle <set> <point> <point> <point> [draworder <n>]
//   rectangle <set> <p0> <p1> <p2> <p3>   the triangles (p0 p1 p2), (p0 p2 p3)
//   placement "<mesh>" {
//       origin <x y z>  scale <x y z>  angles <yaw pitch roll>
//       flag "<placement flag>"  collision <width> <height> <offset>
//       texture <index>  shadowclip <plane>
//   }
//   actor <type> {
//       origin <x y z>  scale <x y z>  angles <yaw pitch roll>  tid <n>  mapflags <n>
//       component "<class>" { <key> <value> ... }
//   }
//   sky <layer> "<material>" {
//       color1 <r g b a>  color2 <r g b a>  settings <8 numbers>  bytes <a b>
//   }
//   lightmappage "<picture.png>"          a 2048 x 2048 page of baked light;
//                                         pages are numbered from 0
//   lightmapsurface <page> {              a lightmapped surface, kept in the
//       vertex <x y z s t>                grid cell of its vertices' centre
//       triangle <a b c>                  (vertex numbers from 0)
//   }
//   lightmapgrid <page> <x y z> <cell size> <cells> <s0 t0 s1 t1>
//                                         a square of cells x cells tiles
//                                         from its corner at x y z, two
//                                         triangles a tile, the page
//                                         coordinates spread from s0 t0 to
//                                         s1 t1 over it
//   bakelightmaps                         the map's lightmaps baked from its
//                                         lights and sun by the lightmap
//                                         builder (not with the three above)

#include "framework/array.h"
#include "framework/kstring.h"
#include "game/levelData/mapRecords.h"

struct mapDescComponent_t {
    qelStr className;
    qelArray<qelStr> properties;  // key, value, key, value ...
    int32 line = 0;
};

struct mapDescActor_t {
    mapActor_t header{};
    qelArray<mapDescComponent_t> components;
    int32 line = 0;
};

struct mapDescTriangle_t {
    int32 set = 0;
    int16 points[3] = {0, 0, 0};
    uint16 drawOrder = 0;
    int32 line = 0;
};

struct mapDescPlacement_t {
    mapStaticMesh_t record;
    qelStr mesh;
    int32 line = 0;
};

struct mapDescSkyLayer_t {
    int32 layer = 0;
    qelStr material;
    mapSkyLayer_t settings{};
};

struct mapDescLightmapPage_t {
    qelStr picture;
    int32 line = 0;
};

struct mapDescLightmapSurface_t {
    int32 page = 0;
    qelArray<mapLightmapVertex_t> vertices;
    qelArray<uint16> indices;
    int32 line = 0;
};

struct qelMapDescription {
    qelStr fileName;
    qelArray<qelStr> pointNames;
    qelArray<mapPoint_t> points;
    qelArray<qelStr> setNames;
    qelArray<mapRegionSet_t> sets;
    qelArray<mapDescTriangle_t> triangles;
    qelArray<mapDescPlacement_t> placements;
    qelArray<mapDescActor_t> actors;
    qelArray<mapDescSkyLayer_t> sky;
    qelArray<mapDescLightmapPage_t> lightmapPages;
    qelArray<mapDescLightmapSurface_t> lightmapSurfaces;
    bool bakeLightmaps = false;
};

// Parses the text; a mistake ends the program through the parser's error.
void MapDescription_Parse(const char* fileName, const char* text, int32 length, qelMapDescription& out);
