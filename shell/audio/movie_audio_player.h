#pragma once
// The player that plays through a hidden movie control (no rewind, no
// scaling, no looping). Playing the song it already holds continues where
// it stopped; another song is opened anew.
#include <memory>

#include "shell/audio/audio_player.h"

namespace zorvo {

class MovieControl;

class MovieAudioPlayer : public AudioPlayer
{
    Q_OBJECT
public:
    explicit MovieAudioPlayer(QObject *parent = nullptr);
    ~MovieAudioPlayer() override;

    bool audioPlay() override;
    bool audioPause() override;

    // Null until the first song (the back end starts with it).
    MovieControl *movie() const { return m_movie.get(); }

private:
    MovieControl *ensureMovie();

    std::unique_ptr<MovieControl> m_movie;
};

} // namespace zorvo
