#pragma once
// The media player: plays the song through a Qt Multimedia player. Pausing
// and playing the same song again resumes it; another song is opened anew.
// The end of a song is reported unless the song was paused meanwhile and
// not resumed.
#include "shell/audio/audio_player.h"

class QAudioOutput;
class QMediaPlayer;

namespace zorvo {

class MediaAudioPlayer : public AudioPlayer
{
    Q_OBJECT
public:
    explicit MediaAudioPlayer(QObject *parent = nullptr);
    ~MediaAudioPlayer() override;

    bool audioPlay() override;
    bool audioPause() override;

    // Null until the first song, and when Qt Multimedia has no back end.
    QMediaPlayer *mediaPlayer() const { return m_player; }

private:
    // The back end starts with the first song.
    bool ensurePlayer();
    void failed();

    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audioOutput = nullptr;
    bool m_broken = false;  // the player had an error
    QString m_opened;       // the song the player holds
    bool m_notify = false;  // report the end of the song
    bool m_reported = false; // the song's end or failure was reported
};

} // namespace zorvo
