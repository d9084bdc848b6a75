#pragma once
// The animation writer's text description: a skeleton's node count and rest
// translations, then animations made of key poses at chosen frames. Between
// two keys of a node, translations are interpolated linearly and rotations
// spherically; before its first key and after its last a node holds the
// nearest key; a node without keys keeps its rest pose in every frame.
//
// Lines ('#' starts a comment):
//   nodes <count>                              first: the skeleton's node count
//   rest <node> <x y z>                        a node's rest translation
//   anim <id> <frames> <rate>                  starts an animation; ids must not decrease
//   loop <frame>                               where playback continues after the last frame (at most 32767)
//   loopscale <scale>                          (default 1)
//   blend <in> <start slope> <end slope>       blend-in in quarter ticks, the blend curve's slopes:
//                                              whole numbers from -32768 to 32767, as the file stores them
//   move <frame> <node> <x y z>                a translation key (node 0's is the root motion)
//   turn <frame> <node> <rx ry rz>             a rotation key: degrees about x, then y, then z
//   yaw <frame> <degrees>                      a key of the root's yaw per frame
//   action <frame> <type> <x y z> [args...]    a frame action with up to 8 arguments
//
// The game expands every animation to nodes x frames keys and reads a file
// of at most qelAnimManager::MAX_FILE_KEYS of them: a description beyond
// that is refused at the "anim" line that crosses it.

#include <string>

#include "game/animation/animManager.h"

// False with "line N: why" when the text is not a valid description.
bool ParseAnimDescription(const std::string& text, animBlock_s& out, std::string& error);
