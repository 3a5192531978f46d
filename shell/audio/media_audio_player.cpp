#include "shell/audio/media_audio_player.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

#include "shell/audio/movie_control.h"

namespace zorvo {

MediaAudioPlayer::MediaAudioPlayer(QObject *parent)
    : AudioPlayer(parent)
{
}

bool MediaAudioPlayer::ensurePlayer()
{
    if (m_player && m_broken) {
        // After an error the back end's player does not open another file
        // properly: a fresh one takes over (the old one may still be inside
        // its own notification, so it goes later).
        m_player->disconnect(this);
        m_player->stop();
        m_player->setAudioOutput(nullptr);
        m_player->deleteLater();
        m_player = nullptr;
    }
    m_broken = false;
    if (m_player)
        return true;
    if (!MovieControl::multimediaAvailable())
        return false;
    m_player = new QMediaPlayer(this);
    if (!m_audioOutput) {
        m_audioOutput = new QAudioOutput(this);
        setAudioOutput(m_audioOutput);
    }
    m_player->setAudioOutput(m_audioOutput);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::InvalidMedia)
            failed();
        else if (s == QMediaPlayer::EndOfMedia && m_notify && !m_reported) {
            m_reported = true;
            m_notify = false;
            audioFinished();
        }
    });
    // Opening a new source reports "no error" through the same signal.
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
        if (error != QMediaPlayer::NoError)
            failed();
    });
    return true;
}

MediaAudioPlayer::~MediaAudioPlayer()
{
    if (m_player)
        m_player->stop();
}

void MediaAudioPlayer::failed()
{
    m_broken = true;
    if (m_opened.isEmpty() || m_reported)
        return;
    m_reported = true;
    m_notify = false;
    songFailedWith(QStringLiteral("Cannot play this file"));
}

bool MediaAudioPlayer::audioPlay()
{
    m_notify = false;
    if (m_player && m_player->playbackState() == QMediaPlayer::PausedState && m_opened == songFileName) {
        m_player->play();
        // Unlike a bare resume, the end of a resumed song still moves the
        // play list on.
        m_notify = true;
        return true;
    }
    clearFailure();
    m_reported = false;
    m_opened = songFileName;
    if (!checkAudioDevice()) {
        // Played into nothing, every song would end unheard.
        m_reported = true;
        return true;
    }
    if (!ensurePlayer()) {
        m_reported = true;
        playingFailedWith(QStringLiteral("Sound cannot be played here: Qt Multimedia has no back end"));
        return true;
    }
    m_player->stop();
    m_player->setSource(QUrl());
    const QFileInfo fi(songFileName);
    if (!fi.isFile() || !fi.isReadable()) {
        m_reported = true;
        songFailedWith(QStringLiteral("File not found"));
        return true;
    }
    m_notify = true;
    m_player->setSource(QUrl::fromLocalFile(fi.absoluteFilePath()));
    m_player->play();
    return true;
}

bool MediaAudioPlayer::audioPause()
{
    if (m_player && !m_opened.isEmpty()) {
        m_notify = false;
        m_player->pause();
    }
    return true;
}

} // namespace zorvo
