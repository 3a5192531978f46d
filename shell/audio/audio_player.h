#pragma once
// The hidden music player the main window plays its songs through. The main
// window sets the song, starts and pauses it and hears of its end through
// ccAudioFinished (81); the two kinds of player (the media player and the
// movie-control player) differ only in how they start, pause and resume.
//
// Volume: Linux has no system-wide wave-out volume for one program to set,
// so the volume is the player's own output volume (0..1, full at the
// start), shown as two 16-bit channels (left in the low word, right in the
// high word) with the same value. The sound back end is started only when
// the first song plays (so that a start-up without music costs nothing);
// from then on, without an audio output device there is nothing to set.
#include <QObject>
#include <functional>
#include <QPointer>
#include <QString>

class QAudioOutput;

namespace zorvo {

class AudioPlayer : public QObject
{
    Q_OBJECT
public:
    explicit AudioPlayer(QObject *parent = nullptr);

    // The file to play; the main window sets it.
    QString songFileName;

    // Start (or resume) and pause. The base player does nothing and returns
    // false.
    virtual bool audioPlay() { return false; }
    virtual bool audioPause() { return false; }

    // The song ended: ccAudioFinished goes (queued) to the command receiver.
    void audioFinished();
    // Where ccAudioFinished goes (the main window).
    void setCommandReceiver(QObject *receiver) { m_receiver = receiver; }

    // True when the last song could not be played (damaged or missing file);
    // its end was then reported at once, so that a play list moves on.
    bool songFailed() const { return m_failed; }
    QString failureText() const { return m_failureText; }
    // True when the last song failed for a reason no other song escapes
    // (no sound output, no sound back end): a play list stops at once.
    bool nothingCanPlay() const { return m_failed && m_nothingCanPlay; }

    // The output volume as two 16-bit channels. False when the output has
    // found no audio output device.
    virtual bool getWaveVolume(quint16 &left, quint16 &right) const;
    // `value`: left channel in the low word, right in the high word; the
    // output takes their mean. False when the output has found no audio
    // output device.
    virtual bool setWaveVolume(quint32 value);

    // Whether the machine has an audio output device at all (no audio
    // server running: none).
    static bool hasAudioDevice();
    // Tests: what hasAudioDevice answers (an empty function: the machine's
    // devices again).
    static void setAudioDeviceProbe(std::function<bool()> probe);

    // The failure text when there is no sound output.
    static QString noOutputText();

protected:
    // The output whose volume the wave-volume calls work on; it gets the
    // volume set so far.
    void setAudioOutput(QAudioOutput *output);
    // A new song starts: it has not failed (yet).
    void clearFailure();
    // The song could not be played: remembered, and reported as finished.
    void songFailedWith(const QString &text);
    // No song can be played here: remembered, and reported as finished.
    void playingFailedWith(const QString &text);
    // Without an audio output device the song fails as one that nothing
    // can play, and false is returned.
    bool checkAudioDevice();

private:
    QPointer<QObject> m_receiver;
    QAudioOutput *m_output = nullptr;
    double m_volume = 1.0;
    bool m_failed = false;
    bool m_nothingCanPlay = false;
    QString m_failureText;
};

} // namespace zorvo
