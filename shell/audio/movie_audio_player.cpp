/*
 * Plays songs through a movie control that is created on the first play and kept for the later
 * ones. Its end and error signals become the player's own reports, and playing reopens only when
 * the control holds a different file.
 */
#include "shell/audio/movie_audio_player.h"

#include "shell/audio/movie_control.h"

namespace zorvo {

MovieAudioPlayer::MovieAudioPlayer(QObject *parent)
    : AudioPlayer(parent)
{
}

// Defined here, where MovieControl is a complete type, as the unique_ptr needs to delete it.
MovieAudioPlayer::~MovieAudioPlayer() = default;

MovieControl *MovieAudioPlayer::ensureMovie()
{
    if (m_movie)
        return m_movie.get();
    m_movie = std::make_unique<MovieControl>();
    m_movie->setObjectName(QStringLiteral("QT"));
    m_movie->setAutoRewind(false);
    // A looping control does not emit stopped(), so no song would ever count as finished.
    m_movie->setLooping(false);
    setAudioOutput(m_movie->audioOutput());
    connect(m_movie.get(), &MovieControl::stopped, this, &AudioPlayer::audioFinished);
    connect(m_movie.get(), &MovieControl::errorOccurred, this, [this](const QString &text) { songFailedWith(text); });
    return m_movie.get();
}

bool MovieAudioPlayer::audioPlay()
{
    // Played into nothing, every song would end unheard.
    if (!checkAudioDevice())
        return true;
    MovieControl *movie = ensureMovie();
    // The control forgets its file name after an error, so playing the same song again opens it
    // afresh.
    if (movie->fileName() != songFileName || songFileName.isEmpty()) {
        clearFailure();
        if (!movie->setFileName(songFileName) || songFileName.isEmpty()) {
            songFailedWith(movie->errorText().isEmpty() ? QStringLiteral("Error opening movie file")
                                                        : movie->errorText());
            return true;
        }
    }
    movie->play();
    return true;
}

bool MovieAudioPlayer::audioPause()
{
    if (m_movie)
        m_movie->pause();
    return true;
}

} // namespace zorvo
