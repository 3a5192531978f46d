/*
 * Holds what the players share: the volume, the failure state and the report that a song has
 * ended. Failures take the same path as a normal end, through audioFinished, so the receiver reads
 * the failure flags to tell them apart.
 */
#include "shell/audio/audio_player.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>

#include "platform/command_bus.h"
#include "platform/delphi_math.h"
#include "shell/child/child_command.h"

namespace zorvo {

AudioPlayer::AudioPlayer(QObject *parent)
    : QObject(parent)
{
}

void AudioPlayer::audioFinished()
{
    // Queued: the player is usually inside its own back end's notification
    // here, and the main window answers by opening the next song.
    postChildCommand(m_receiver.data(), ccAudioFinished, 0, this);
}

namespace {

// Returned by reference so that the setter can replace the function; an empty one means the real
// devices are asked.
std::function<bool()> &audioDeviceProbe()
{
    static std::function<bool()> probe;
    return probe;
}

} // namespace

bool AudioPlayer::hasAudioDevice()
{
    if (audioDeviceProbe())
        return audioDeviceProbe()();
    return !QMediaDevices::audioOutputs().isEmpty();
}

void AudioPlayer::setAudioDeviceProbe(std::function<bool()> probe)
{
    audioDeviceProbe() = std::move(probe);
}

QString AudioPlayer::noOutputText()
{
    return QStringLiteral("There is no sound output: no audio server or sound device was found");
}

// A false result has already been reported as finished, so the caller must not report it again.
bool AudioPlayer::checkAudioDevice()
{
    if (hasAudioDevice())
        return true;
    playingFailedWith(noOutputText());
    return false;
}

void AudioPlayer::setAudioOutput(QAudioOutput *output)
{
    m_output = output;
    if (m_output)
        m_output->setVolume(float(m_volume));
}

// Before an output exists the stored volume is returned without a device check. On false, left and
// right stay untouched.
bool AudioPlayer::getWaveVolume(quint16 &left, quint16 &right) const
{
    if (m_output && !hasAudioDevice())
        return false;
    left = right = quint16(delphi::Round(m_volume * 65535.0));
    return true;
}

bool AudioPlayer::setWaveVolume(quint32 value)
{
    if (m_output && !hasAudioDevice())
        return false;
    const quint32 left = value & 0xFFFFu;
    const quint32 right = value >> 16;
    // With left 0 and right 65535 the mean is 0.5, and getWaveVolume then gives 32768 for both
    // channels.
    m_volume = qBound(0.0, (left + right) / 2.0 / 65535.0, 1.0);
    if (m_output)
        m_output->setVolume(float(m_volume));
    return true;
}

void AudioPlayer::clearFailure()
{
    m_failed = false;
    m_nothingCanPlay = false;
    m_failureText.clear();
}

void AudioPlayer::songFailedWith(const QString &text)
{
    // The state is complete before audioFinished posts the command.
    m_failed = true;
    m_nothingCanPlay = false;
    m_failureText = text;
    audioFinished();
}

void AudioPlayer::playingFailedWith(const QString &text)
{
    m_failed = true;
    m_nothingCanPlay = true;
    m_failureText = text;
    audioFinished();
}

} // namespace zorvo
