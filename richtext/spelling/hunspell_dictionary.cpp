/*
 * Checks words against one hunspell dictionary, turning text into the dictionary's character set
 * on the way in and back on the way out. open() settles the character set and its converters
 * first, since encode() and decode(), and through them the other calls, depend on them. Answers of
 * isCorrect() are cached by word, and whatever adds or forbids words has to drop the answers it
 * makes stale. shared() hands one open dictionary to several users through weak pointers, so it
 * lives as long as one of them holds it. The head of an ".aff" file can also be read by itself,
 * without loading a dictionary.
 */
#include "richtext/spelling/hunspell_dictionary.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <algorithm>
#include <hunspell.hxx>
#include <tuple>
#include <utility>

namespace zorvo {

namespace {

// The head of an ".aff" file is read only this far.
constexpr qint64 AffixHeaderBytes = 256 * 1024;
// A dictionary's suggestion or word list never grows the cache beyond this.
constexpr int CacheLimit = 200000;

// Turns hunspell's spelling of a character set into the one Qt's converters take: "ISO8859-2"
// keeps "-2" from index 7 and becomes "ISO-8859-2", "microsoft-cp1251" keeps "1251" from index 12
// and becomes "windows-1251". Other names go through unchanged, in their own case.
QString qtCodecName(const QString &charset)
{
    const QString upper = charset.toUpper();
    if (upper.startsWith(QLatin1String("ISO8859")))
        return QStringLiteral("ISO-8859") + upper.mid(7);
    if (upper.startsWith(QLatin1String("MICROSOFT-CP")))
        return QStringLiteral("windows-") + upper.mid(12);
    return charset;
}

// The personal file is part of the key because its words are added to the hunspell object itself:
// the same dictionary with another personal file needs an object of its own.
struct SharedKey {
    QString basePath;
    QString personal;
    bool operator<(const SharedKey &o) const
    {
        return std::tie(basePath, personal) < std::tie(o.basePath, o.personal);
    }
};

// The map does not keep a dictionary alive. An entry whose dictionary is gone stays until shared()
// replaces it or forget() removes it.
QMap<SharedKey, std::weak_ptr<HunspellDictionary>> &sharedDictionaries()
{
    static QMap<SharedKey, std::weak_ptr<HunspellDictionary>> map;
    return map;
}

// The blanks QByteArray::trimmed() takes away.
bool isAsciiBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

// A file that cannot be opened gives the default character set and an empty flag. Where a keyword
// occurs more than once within the part read, the last one counts.
HunspellAffixHeader readHunspellAffixHeader(const QString &affFile)
{
    HunspellAffixHeader header;
    header.charset = QStringLiteral("ISO8859-1");
    QFile f(affFile);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return header;
    const auto take = [&header](QByteArrayView line) {
        // Most lines are passed over at their first character.
        qsizetype first = 0;
        while (first < line.size() && isAsciiBlank(line[first]))
            ++first;
        if (first == line.size() || (line[first] != 'S' && line[first] != 'F'))
            return;
        // Trimming also takes the "\r" of a Windows line end: "SET UTF-8\r" yields "UTF-8". The
        // blank after the keyword is required, so a longer word that begins with "SET" does not
        // match.
        line = line.trimmed();
        if (line.startsWith("SET ") || line.startsWith("SET\t"))
            header.charset = QString::fromLatin1(line.sliced(4).trimmed());
        else if (line.startsWith("FLAG ") || line.startsWith("FLAG\t"))
            header.flag = QString::fromLatin1(line.sliced(5).trimmed());
    };
    // Read in blocks and cut into lines in place: the file is mostly affix
    // rules, and only the few lines that start with "SET" or "FLAG" matter.
    char buffer[16384];
    QByteArray cut; // a line that runs on past the end of a block
    qint64 left = AffixHeaderBytes;
    while (left > 0) {
        const qint64 n = f.read(buffer, std::min<qint64>(sizeof buffer, left));
        if (n <= 0)
            break;
        left -= n;
        QByteArrayView rest(buffer, n);
        for (qsizetype end = rest.indexOf('\n'); end >= 0; end = rest.indexOf('\n')) {
            // A line that lies whole within the block is looked at in place; one begun in an
            // earlier block is joined in `cut` first.
            if (cut.isEmpty()) {
                take(rest.first(end));
            } else {
                cut += rest.first(end);
                take(cut);
                cut.clear();
            }
            rest = rest.sliced(end + 1);
        }
        // Appends rather than assigns, as a line may be longer than a whole block.
        cut += rest;
    }
    // The last line may have no line end, or the reading limit may have come in the middle of it.
    if (!cut.isEmpty())
        take(cut);
    return header;
}

// Defined here, where Hunspell is a complete type; the header only declares it, and the unique_ptr
// could not delete it there.
HunspellDictionary::~HunspellDictionary() = default;

std::unique_ptr<HunspellDictionary> HunspellDictionary::open(const QString &basePath, QString *error)
{
    const QString aff = basePath + QStringLiteral(".aff");
    const QString dic = basePath + QStringLiteral(".dic");
    // Checked beforehand because the Hunspell constructor has no result that would tell of a file
    // it could not read.
    if (!QFileInfo(aff).isReadable() || !QFileInfo(dic).isReadable()) {
        if (error)
            *error = QStringLiteral("Cannot read the dictionary ") + basePath;
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<HunspellDictionary> d(new HunspellDictionary);
    d->m_hunspell = std::make_unique<Hunspell>(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData());
    d->m_charset = QString::fromStdString(d->m_hunspell->get_dict_encoding());
    if (d->m_charset.isEmpty())
        d->m_charset = QStringLiteral("ISO8859-1");
    d->m_utf8 = d->m_charset.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0;
    if (!d->m_utf8) {
        const QString name = qtCodecName(d->m_charset);
        d->m_encoder = std::make_unique<QStringEncoder>(name.toLatin1().constData());
        d->m_decoder = std::make_unique<QStringDecoder>(name.toLatin1().constData());
        // A character set that Qt has no converter for falls back to Latin-1, so both converters
        // are usable from here on.
        if (!d->m_encoder->isValid() || !d->m_decoder->isValid()) {
            d->m_encoder = std::make_unique<QStringEncoder>(QStringConverter::Latin1);
            d->m_decoder = std::make_unique<QStringDecoder>(QStringConverter::Latin1);
        }
    }
    if (d->m_utf8) {
        // Each w_char holds one UTF-16 unit as two bytes: h = 0x01 and l = 0x53 make 0x0153.
        for (const w_char &c : d->m_hunspell->get_wordchars_utf16())
            d->m_wordChars += QChar(char16_t((c.h << 8) | c.l));
    } else {
        d->m_wordChars = d->decode(d->m_hunspell->get_wordchars_cpp());
    }
    return d;
}

// `personalFile` only tells the dictionaries apart here; its words are not read. The user adds
// them with addPersonalWords() and notes it in personalWordsLoaded, which the others sharing the
// dictionary then see.
std::shared_ptr<HunspellDictionary> HunspellDictionary::shared(const QString &basePath, const QString &personalFile,
                                                               QString *error)
{
    const SharedKey key{basePath, personalFile};
    // lock() gives null both for an unknown key and for a dictionary that its last user has let
    // go; either way it is opened anew. A failed opening is not stored, so the next call tries
    // again.
    if (std::shared_ptr<HunspellDictionary> d = sharedDictionaries().value(key).lock())
        return d;
    std::shared_ptr<HunspellDictionary> d(open(basePath, error).release());
    if (d)
        sharedDictionaries().insert(key, d);
    return d;
}

// Those who hold the dictionary keep it; only later calls of shared() get another.
void HunspellDictionary::forget(const QString &basePath, const QString &personalFile)
{
    sharedDictionaries().remove(SharedKey{basePath, personalFile});
}

std::string HunspellDictionary::encode(const QString &text)
{
    if (m_utf8)
        return text.toStdString();
    const QByteArray bytes = m_encoder->encode(text);
    return std::string(bytes.constData(), size_t(bytes.size()));
}

QString HunspellDictionary::decode(const std::string &text)
{
    if (m_utf8 || !m_decoder)
        return QString::fromStdString(text);
    return m_decoder->decode(QByteArrayView(text.data(), qsizetype(text.size())));
}

bool HunspellDictionary::isCorrect(const QString &word)
{
    const auto it = m_cache.constFind(word);
    if (it != m_cache.constEnd())
        return it.value();
    const bool ok = m_hunspell->spell(encode(word));
    // Emptied as a whole before the insertion, so the cache holds at most CacheLimit answers.
    if (m_cache.size() >= CacheLimit)
        m_cache.clear();
    m_cache.insert(word, ok);
    return ok;
}

QStringList HunspellDictionary::suggestions(const QString &word)
{
    QStringList out;
    for (const std::string &s : m_hunspell->suggest(encode(word)))
        out << decode(s);
    return out;
}

void HunspellDictionary::addWord(const QString &word)
{
    if (word.isEmpty())
        return;
    m_hunspell->add(encode(word));
    // Without this, isCorrect() would go on returning the "false" it found before the word was
    // added.
    m_cache.remove(word);
}

void HunspellDictionary::addPersonalWords(const QStringList &lines)
{
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('*'))) {
            m_hunspell->remove(encode(line.mid(1)));
            continue;
        }
        // "blog/dog" has its slash at 4 and adds "blog" with the affixes of "dog". A slash at the
        // very start leaves no word before it, so such a line is added whole.
        const qsizetype slash = line.indexOf(QLatin1Char('/'));
        if (slash > 0)
            m_hunspell->add_with_affix(encode(line.left(slash)), encode(line.mid(slash + 1)));
        else
            m_hunspell->add(encode(line));
    }
    // Affixes and forbidden words change the answer for more forms than the lines name, so the
    // whole cache goes.
    m_cache.clear();
}

} // namespace zorvo
