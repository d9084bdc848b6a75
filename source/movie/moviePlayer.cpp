#include "movie/moviePlayer.h"

namespace {
// Until the decoder exists, no movie plays and no sound is handed out.
qelMoviePlayer s_moviePlayer;
}  // namespace

qelMoviePlayer* g_pMoviePlayer = &s_moviePlayer;
