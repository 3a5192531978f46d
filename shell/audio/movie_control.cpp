#include "shell/audio/movie_control.h"

#include <QAudioOutput>
#include <QFile>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QPainter>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

namespace zorvo {

MovieControl::MovieControl(QWidget *parent)
    : QWidget(parent)
{
    resize(50, 50);
    // Every pixel is painted: the picture, the bars or the colour.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (!multimediaAvailable())
        return;
    m_audio = new QAudioOutput(this);
    m_sink = new QVideoSink(this);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &MovieControl::onFrame);
    createPlayer();
}

void MovieControl::createPlayer()
{
    if (m_player) {
        // The old one may still be inside its own notification.
        m_player->disconnect(this);
        m_player->stop();
        m_player->setAudioOutput(nullptr);
        m_player->setVideoSink(nullptr);
        m_player->deleteLater();
    }
    m_broken = false;
    m_player = new QMediaPlayer(this);
    m_player->setAudioOutput(m_audio);
    m_player->setVideoSink(m_sink);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) { onStatus(s); });
    m_player->setLoops(m_looping ? QMediaPlayer::Infinite : 1);
    // A looping movie whose position goes back started again. Any step
    // back counts: under load the back end reports the position seldom, so
    // the last report of a round and the first of the next can lie close
    // together. Our own seeks move m_lastPosition first.
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        if (m_looping && position < m_lastPosition)
            emit restarted();
        m_lastPosition = position;
    });
    // Opening a new source reports "no error" through the same signal.
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &detail) {
        if (error != QMediaPlayer::NoError)
            onError(detail);
    });
}

MovieControl::~MovieControl()
{
    if (m_player)
        m_player->stop();
}

bool MovieControl::multimediaAvailable()
{
    static const bool available = [] {
        QMediaPlayer probe;
        return probe.isAvailable();
    }();
    return available;
}

bool MovieControl::guard()
{
    if (m_player)
        return true;
    emit multimediaNotAvailable();
    return false;
}

void MovieControl::closeMovie()
{
    m_fileName.clear();
    m_hasPicture = false;
    m_loaded = false;
    m_lastPosition = 0;
    m_atEnd = false;
    m_natural = QSize();
    m_frame = QImage();
    m_player->stop();
    m_player->setSource(QUrl());
}

bool MovieControl::setFileName(const QString &fileName)
{
    m_errorText.clear();
    if (!guard()) {
        m_errorText = QStringLiteral("Error opening movie file");
        return false;
    }
    closeMovie();
    update();
    if (fileName.isEmpty())
        return true;
    // After an error the back end's player does not open another file
    // properly: a fresh one takes over.
    if (m_broken)
        createPlayer();
    QFile probe(fileName);
    if (!probe.open(QIODevice::ReadOnly)) {
        m_errorText = QStringLiteral("Error opening movie file");
        return false;
    }
    probe.close();
    m_player->setSource(QUrl::fromLocalFile(fileName));
    m_fileName = fileName;
    return true;
}

void MovieControl::onStatus(int status)
{
    switch (status) {
    case QMediaPlayer::LoadedMedia:
        if (!m_loaded) {
            m_loaded = true;
            const QSize resolution = m_player->metaData().value(QMediaMetaData::Resolution).toSize();
            if (m_player->hasVideo())
                takeNaturalSize(resolution.isValid() ? resolution : m_sink->videoSize());
            emit loaded();
        }
        break;
    case QMediaPlayer::InvalidMedia:
        onError(QString());
        break;
    case QMediaPlayer::EndOfMedia:
        if (m_looping) {
            // The back end loops by itself; an end here came from the last
            // round before looping was switched on.
            m_player->play();
            break;
        }
        // The back end has stopped at the end already; a stop() would go
        // back to the beginning.
        m_atEnd = !m_autoRewind;
        if (m_autoRewind)
            m_player->setPosition(0);
        emit stopped();
        break;
    default:
        break;
    }
}

void MovieControl::onError(const QString &detail)
{
    Q_UNUSED(detail);
    m_broken = true;
    if (m_fileName.isEmpty())
        return;
    // The movie stays closed; opening the same file again tries again.
    m_fileName.clear();
    m_errorText = QStringLiteral("Error reading movie from file");
    emit errorOccurred(m_errorText);
}

void MovieControl::takeNaturalSize(QSize size)
{
    if (!size.isValid() || size.width() <= 0)
        return;
    m_natural = size;
    m_hasPicture = true;
    if (m_autoSize)
        resize(m_natural);
    update();
}

void MovieControl::onFrame(const QVideoFrame &frame)
{
    if (!frame.isValid())
        return;
    if (!m_hasPicture || m_natural != frame.size())
        takeNaturalSize(frame.size());
    if (isVisible()) {
        m_frame = frame.toImage();
        update();
    }
}

void MovieControl::setKeepScale(bool on)
{
    if (!guard())
        return;
    m_keepScale = on;
    update();
}

void MovieControl::setLooping(bool on)
{
    m_looping = on;
    if (m_player)
        m_player->setLoops(on ? QMediaPlayer::Infinite : 1);
}

void MovieControl::setColor(const QColor &color)
{
    m_color = color;
    update();
}

MovieDisplayBox MovieControl::displayBox() const
{
    return movieDisplayBox(size(), m_natural, m_keepScale, m_hasPicture);
}

void MovieControl::play()
{
    if (!guard() || m_fileName.isEmpty())
        return;
    m_atEnd = false;
    m_player->play();
}

void MovieControl::pause()
{
    if (m_player && !m_fileName.isEmpty())
        m_player->pause();
}

void MovieControl::rewind()
{
    if (!m_player || m_fileName.isEmpty())
        return;
    m_atEnd = false;
    m_lastPosition = 0;
    m_player->stop();
    m_player->setPosition(0);
}

qint64 MovieControl::position() const
{
    if (!m_player || m_fileName.isEmpty())
        return 0;
    // At the end without rewinding the position is the end, whatever the
    // back end reports after it stopped.
    return m_atEnd ? duration() : m_player->position();
}

void MovieControl::setPosition(qint64 position)
{
    if (!m_player || m_fileName.isEmpty())
        return;
    m_atEnd = false;
    m_lastPosition = position;
    m_player->setPosition(position);
}

qint64 MovieControl::duration() const
{
    return m_player && !m_fileName.isEmpty() ? m_player->duration() : 0;
}

QSize MovieControl::sizeHint() const
{
    return m_autoSize && m_hasPicture ? m_natural : QSize(50, 50);
}

void MovieControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    update();
}

void MovieControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_fileName.isEmpty() || !m_hasPicture) {
        p.fillRect(rect(), m_color);
        return;
    }
    const MovieDisplayBox d = displayBox();
    if (m_keepScale) {
        // Two bars of the same size, at the top and bottom or at the sides.
        if (d.barOffset <= 0) {
            const int bar = -d.barOffset;
            p.fillRect(0, 0, width(), bar, m_color);
            p.fillRect(0, height() - bar, width(), bar, m_color);
        } else {
            const int bar = d.barOffset;
            p.fillRect(0, 0, bar, height(), m_color);
            p.fillRect(width() - bar, 0, bar, height(), m_color);
        }
    }
    if (m_frame.isNull())
        p.fillRect(d.box, m_color);
    else
        p.drawImage(d.box, m_frame);
}

} // namespace zorvo
