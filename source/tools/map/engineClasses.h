#pragma once
// The classes the finished engine registers, by name. A map may name a class
// of this table that is not built yet (the map builder leaves it out with a
// note, so the level loads today and gains it when the class lands); a name
// outside the table is a mistake.

bool EngineClass_IsKnown(const char* name);
