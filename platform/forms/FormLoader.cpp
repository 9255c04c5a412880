// SPDX-License-Identifier: MIT
#include <Skewline/forms/FormLoader.h>

#include <Skewline/controls/Control.h>
#include <Skewline/controls/Events.h>
#include <Skewline/graphics/Font.h>
#include <Skewline/graphics/Gdi.h>
#include <Skewline/report/Band.h>
#include <Skewline/report/DBText.h>
#include <Skewline/report/Label.h>
#include <Skewline/report/QuickRep.h>

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMetaClassInfo>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QXmlStreamReader>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace Platform;
using namespace Skewline::Gdi;

namespace {

[[noreturn]] void Fail(const QString& path, const QString& problem)
{
    throw EFormError(QStringLiteral("%1: %2").arg(path, problem).toStdString());
}

bool IsOneOf(QStringView text, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (text == QLatin1String(name))
            return true;
    return false;
}

// The Qt widgets our layouts use. Qt makes them itself; any other class, whoever offers it, is
// refused, so that a layout never loads a Designer plugin, QML or any other code.
const QHash<QString, const QMetaObject*>& QtWidgetClasses()
{
    static const QHash<QString, const QMetaObject*> classes {
        { "QWidget", &QWidget::staticMetaObject },
        { "QDialog", &QDialog::staticMetaObject },
        { "QFrame", &QFrame::staticMetaObject },
        { "QLabel", &QLabel::staticMetaObject },
        { "QPushButton", &QPushButton::staticMetaObject },
        { "QCheckBox", &QCheckBox::staticMetaObject },
        { "QRadioButton", &QRadioButton::staticMetaObject },
        { "QLineEdit", &QLineEdit::staticMetaObject },
        { "QComboBox", &QComboBox::staticMetaObject },
        { "QGroupBox", &QGroupBox::staticMetaObject },
    };
    return classes;
}

// The layouts Qt's form builder makes itself.
bool IsLayoutClass(QStringView name)
{
    return IsOneOf(name, { "QVBoxLayout", "QHBoxLayout", "QGridLayout", "QFormLayout" });
}

// The elements that hold a value of the property's type; empty when the type takes any.
QStringList KindsFor(const QMetaProperty& property)
{
    // A dynamic property that Designer keeps for a form names its enumeration key as a <cstring>.
    if (property.isEnumType())
        return { "enum", "set", "number", "cstring", "string" };
    switch (property.metaType().id()) {
    case QMetaType::Bool:
        return { "bool" };
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
        return { "number" };
    case QMetaType::UInt:
    case QMetaType::UShort:
        return { "UInt", "number" };
    case QMetaType::LongLong:
        return { "longlong", "number" };
    case QMetaType::ULongLong:
        return { "uLongLong", "number" };
    case QMetaType::Double:
    case QMetaType::Float:
        return { "double", "float", "number" };
    case QMetaType::QString:
        return { "string", "cstring" };
    case QMetaType::QByteArray:
        return { "cstring", "string" };
    case QMetaType::QStringList:
        return { "stringlist" };
    case QMetaType::QKeySequence:
        return { "string" };
    case QMetaType::QRect:
        return { "rect" };
    case QMetaType::QRectF:
        return { "rectf" };
    case QMetaType::QSize:
        return { "size" };
    case QMetaType::QSizeF:
        return { "sizef" };
    case QMetaType::QPoint:
        return { "point" };
    case QMetaType::QPointF:
        return { "pointf" };
    case QMetaType::QFont:
        return { "font" };
    case QMetaType::QPalette:
        return { "palette" };
    case QMetaType::QColor:
        return { "color" };
    case QMetaType::QBrush:
        return { "brush" };
    case QMetaType::QPixmap:
        return { "pixmap" };
    case QMetaType::QIcon:
        return { "iconset" };
    case QMetaType::QCursor:
        return { "cursor", "cursorShape" };
    case QMetaType::QSizePolicy:
        return { "sizepolicy" };
    case QMetaType::QLocale:
        return { "locale" };
    case QMetaType::QUrl:
        return { "url" };
    case QMetaType::QChar:
        return { "char" };
    case QMetaType::QDate:
        return { "date" };
    case QMetaType::QTime:
        return { "time" };
    case QMetaType::QDateTime:
        return { "datetime" };
    default:
        return {};
    }
}

// The value elements whose text is the whole value.
bool IsPlainKind(QStringView kind)
{
    return IsOneOf(kind,
        { "bool", "number", "UInt", "longlong", "uLongLong", "double", "float", "string", "cstring", "enum", "set",
            "cursor", "cursorShape" });
}

QString Quoted(const QString& text)
{
    return QStringLiteral("\"%1\"").arg(text);
}

// A text with the escapes of one of Qt's readers put back as the characters they stand for:
// a style sheet's (u\72l, \(), or rich text's numeric character references (ur&#108;).
QString Unescaped(const QString& text, bool css)
{
    static const QRegularExpression cssEscape(QStringLiteral(R"(\\([0-9A-Fa-f]{1,6})\s?|\\(.))"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression reference(QStringLiteral("&#(?:[xX]([0-9A-Fa-f]{1,6})|([0-9]{1,7}));?"));
    QString plain;
    qsizetype last = 0;
    for (auto it = (css ? cssEscape : reference).globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        plain += QStringView(text).sliced(last, m.capturedStart() - last);
        last = m.capturedEnd();
        if (css && m.capturedLength(2) > 0) {
            plain += m.captured(2);
            continue;
        }
        const char32_t code = m.capturedLength(1) > 0 ? m.captured(1).toUInt(nullptr, 16) : m.captured(2).toUInt();
        plain += code > 0 && code < 0x110000 ? QString::fromUcs4(&code, 1) : QString(QChar::ReplacementCharacter);
    }
    return plain + text.sliced(last);
}

// Why a text would make a widget read a file when it is shown (a rich text's picture or style
// sheet, a style sheet's picture outside the program's resources); empty when it would not. The
// text is looked at as it stands and as each reader reads it: a style sheet, and rich text whose
// style attributes are style sheets once their references are read.
QString TextProblem(const QString& text)
{
    static const QRegularExpression url(QStringLiteral(R"(url\s*\(\s*['"]?\s*([^'")\s]*))"),
        QRegularExpression::CaseInsensitiveOption);
    const QString read = Unescaped(text, false);
    for (const QString& form : { text, Unescaped(text, true), read, Unescaped(read, true) })
        for (auto it = url.globalMatch(form); it.hasNext();) {
            const QString target = it.next().captured(1);
            if (!target.startsWith(u':') && !target.startsWith(QLatin1String("qrc:"), Qt::CaseInsensitive))
                return QStringLiteral("url(%1) names a file outside the program's resources").arg(target);
        }
    static const QRegularExpression file(QStringLiteral(R"(<[^>]*\b(src|background)\s*=|<\s*link\b|!\[[^\]]*\]\s*\()"),
        QRegularExpression::CaseInsensitiveOption);
    if (const auto match = file.match(text); match.hasMatch())
        return QStringLiteral("a text that names a picture or style sheet (%1) is not taken from a layout")
            .arg(Quoted(match.captured(0)));
    return {};
}

// Why a whole number stored as text is not one in low to high; empty when it is. Qt's form builder
// reads such a text with toInt() and takes 0 for one it cannot read.
QString WholeNumberProblem(const QString& what, const QString& text, qint64 low, qint64 high)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < INT_MIN || value > INT_MAX)
        return QStringLiteral("%1 is not a whole number %2 can take").arg(Quoted(text), what);
    if (value < low || value > high)
        return QStringLiteral("%1 %2 is not in %3 to %4").arg(what, text).arg(low).arg(high);
    return {};
}

QString RealNumberProblem(const QString& what, const QString& text, double limit)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return QStringLiteral("%1 is not a number %2 can take").arg(Quoted(text), what);
    if (std::abs(value) > limit)
        return QStringLiteral("%1 %2 is past %3").arg(what, text).arg(limit);
    return {};
}

QString Keys(const QMetaEnum& e)
{
    QStringList keys;
    for (int i = 0; i < e.keyCount(); ++i)
        keys.append(QString::fromLatin1(e.key(i)));
    return keys.join(QStringLiteral(", "));
}

// Why a number is not a value of the property's enumeration. A colour is open: any 0x00BBGGRR
// value, or a system colour by its palette index, as the saver writes them; any other enumeration
// takes only its own values, a set only combinations of them.
QString EnumNumberProblem(const QMetaProperty& property, const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    const QMetaEnum e = property.enumerator();
    if (ok && property.metaType() == QMetaType::fromType<TColor>()) {
        const auto rgb = quint32(value);
        if (rgb <= 0x00FFFFFFu || (rgb & 0xFFFFFF00u) == 0x80000000u)
            return {};
    } else if (ok && e.isFlag()) {
        int all = 0;
        for (int i = 0; i < e.keyCount(); ++i)
            all |= e.value(i);
        if ((value & ~all) == 0)
            return {};
    } else if (ok && e.valueToKey(value)) {
        return {};
    }
    return QStringLiteral("%1 is not one of the values of %2 (%3)")
        .arg(text, QString::fromLatin1(property.name()), Keys(e));
}

// Why a stored value cannot go into a published property; empty when it can. Each type is stored
// in its own kind of element; enumerations take only their own keys or values, numbers only what
// the property holds.
QString ValueProblem(const QMetaProperty& property, const QString& kind, const QString& text)
{
    const QString name = QString::fromLatin1(property.name());
    const QStringList kinds = KindsFor(property);
    if (!kinds.isEmpty() && !kinds.contains(kind))
        return QStringLiteral("%1 takes <%2>, not <%3>").arg(name, kinds.join(QStringLiteral("> or <")), kind);
    if (property.isEnumType()) {
        if (kind == QLatin1String("number"))
            return EnumNumberProblem(property, text);
        const QMetaEnum e = property.enumerator();
        const QStringList parts = text.split(u'|', Qt::SkipEmptyParts);
        // Keys together make a set's value; an enumeration takes one key, its own value.
        if (!e.isFlag() && parts.size() != 1)
            return QStringLiteral("\"%1\" is not one of the values of %2 (%3)").arg(text, name, Keys(e));
        for (const QString& part : parts) {
            const QString key = part.trimmed().section(QStringLiteral("::"), -1);
            bool ok = false;
            e.keyToValue(key.toLatin1().constData(), &ok);
            if (!ok)
                return QStringLiteral("\"%1\" is not one of the values of %2 (%3)").arg(part.trimmed(), name, Keys(e));
        }
        return {};
    }
    const QMetaObject* owner = property.enclosingMetaObject();
    if (kind == QLatin1String("number")) {
        // A class names its int properties that hold 16 bits (for Qt Designer, which has no short).
        const int int16 = owner->indexOfClassInfo("Int16");
        const bool narrow = property.metaType().id() == QMetaType::Short
            || (int16 >= 0 && QByteArray(owner->classInfo(int16).value()).split(',').contains(property.name()));
        const bool place = owner->inherits(&TCustomControl::staticMetaObject)
            && IsOneOf(name, { "Left", "Top", "Width", "Height" });
        bool ok = false;
        const qint64 value = text.toLongLong(&ok);
        if (!ok || value < INT_MIN || value > INT_MAX)
            return QStringLiteral("\"%1\" is not a whole number %2 can take").arg(text, name);
        if (narrow && (value < SHRT_MIN || value > SHRT_MAX))
            return QStringLiteral("%1 does not fit %2").arg(text, name);
        if (place && std::abs(value) > FormLimits::Coordinate)
            return QStringLiteral("%1 %2 is past %3").arg(name, text).arg(FormLimits::Coordinate);
        if (property.metaType().id() == QMetaType::UInt && value < 0)
            return QStringLiteral("%1 does not fit %2").arg(text, name);
        return {};
    }
    if (IsOneOf(kind, { "UInt", "longlong", "uLongLong" })) {
        bool ok = false;
        if (kind == QLatin1String("UInt"))
            text.toUInt(&ok);
        else if (kind == QLatin1String("longlong"))
            text.toLongLong(&ok);
        else
            text.toULongLong(&ok);
        return ok ? QString() : QStringLiteral("\"%1\" is not a whole number %2 can take").arg(text, name);
    }
    if (IsOneOf(kind, { "double", "float" }))
        return RealNumberProblem(name, text, kind == QLatin1String("float") ? double(FLT_MAX) : DBL_MAX);
    if (kind == QLatin1String("bool") && text != QLatin1String("true") && text != QLatin1String("false"))
        return QStringLiteral("%1 takes true or false, not \"%2\"").arg(name, text);
    if (kind == QLatin1String("string")) {
        // A class names its texts that hold at most so many characters ("Format=255").
        const int limits = owner->indexOfClassInfo("TextLimits");
        for (const QByteArray& entry : limits >= 0 ? QByteArray(owner->classInfo(limits).value()).split(',') : QByteArrayList())
            if (const QByteArrayList parts = entry.split('='); parts.size() == 2 && parts[0] == property.name()
                && text.size() > parts[1].toLongLong())
                return QStringLiteral("%1 is %2 characters long, and holds at most %3").arg(name).arg(text.size()).arg(
                    QString::fromLatin1(parts[1]));
        return TextProblem(text);
    }
    return {};
}

// Why the text of an element inside a value (a rectangle's width, a colour's red, a font's size,
// ...) or outside any widget's property is not one Qt's form builder reads as it is written; empty
// when it is.
QString PartProblem(const QString& element, const QString& parent, const QString& text)
{
    const int c = FormLimits::Coordinate;
    if (IsOneOf(parent, { "rect", "point", "size" }) && IsOneOf(element, { "x", "y", "width", "height" }))
        return WholeNumberProblem(element, text, IsOneOf(element, { "x", "y" }) ? -c : 0, c);
    if (IsOneOf(parent, { "rectf", "pointf", "sizef" }) && IsOneOf(element, { "x", "y", "width", "height" }))
        return RealNumberProblem(element, text, c);
    if (parent == QLatin1String("color") && IsOneOf(element, { "red", "green", "blue" }))
        return WholeNumberProblem(element, text, 0, 255);
    if (parent == QLatin1String("font") && element == QLatin1String("pointsize"))
        return WholeNumberProblem(element, text, 1, TFont::MaxSize);
    if (parent == QLatin1String("font") && element == QLatin1String("weight"))
        return WholeNumberProblem(element, text, 0, 1000);
    if (parent == QLatin1String("sizepolicy") && IsOneOf(element, { "horstretch", "verstretch" }))
        return WholeNumberProblem(element, text, 0, 255);
    if (parent == QLatin1String("char") && element == QLatin1String("unicode"))
        return WholeNumberProblem(element, text, 0, 0xFFFF);
    if (element == QLatin1String("number"))
        return WholeNumberProblem(element, text, -c, c);
    if (IsOneOf(element, { "double", "float" }))
        return RealNumberProblem(element, text, c);
    if (IsOneOf(element, { "bool", "bold", "italic", "underline", "strikeout", "kerning", "antialiasing" })
        && text != QLatin1String("true") && text != QLatin1String("false"))
        return QStringLiteral("%1 takes true or false, not \"%2\"").arg(element, text);
    if (element == QLatin1String("string"))
        return TextProblem(text);
    return {};
}

// The elements whose text is all they hold, read whole where they start.
bool IsLeaf(const QString& element, const QString& parent)
{
    if (IsOneOf(element, { "string", "number", "double", "float", "bool", "cstring", "enum", "set", "pixmap" }))
        return true;
    if (parent == QLatin1String("iconset"))
        return true;
    return IsOneOf(parent, { "rect", "point", "size", "rectf", "pointf", "sizef", "color", "font", "sizepolicy", "char" });
}

// A layout file's bytes, refused before they are read if the file is past the limit or not a regular
// file (a FIFO would block, a device never end).
QByteArray ReadLayout(const QString& path)
{
    const auto tooLarge = [&](qint64 size) {
        Fail(path, QStringLiteral("%1 bytes: larger than a layout may be (%2 bytes)").arg(size).arg(FormLimits::LayoutBytes));
    };
    if (path.startsWith(u':')) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            Fail(path, QStringLiteral("cannot be opened: %1").arg(file.errorString()));
        if (file.size() > FormLimits::LayoutBytes)
            tooLarge(file.size());
        return file.readAll();
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        Fail(path, QStringLiteral("cannot be opened: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        Fail(path, QStringLiteral("cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISREG(status.st_mode))
        Fail(path, QStringLiteral("not a regular file"));
    if (status.st_size > FormLimits::LayoutBytes)
        tooLarge(status.st_size);
    // The file may grow while it is read: no more than the limit and one byte is taken.
    QByteArray data(qsizetype(status.st_size) + 1, Qt::Uninitialized);
    qsizetype size = 0;
    while (size < data.size()) {
        const ssize_t got = ::read(fd, data.data() + size, size_t(data.size() - size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            Fail(path, QStringLiteral("cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        if (got == 0)
            break;
        size += got;
    }
    if (size > status.st_size)
        Fail(path, QStringLiteral("grew while it was read"));
    data.truncate(size);
    return data;
}

// The line of the first start tag with more attributes than a layout's element may have, or 0.
// Counted on the bytes before any XML reader sees them: Qt's reader checks each attribute against
// all the earlier ones of its element, so that 100,000 of them in a 1 MB file took minutes.
qint64 LineOfCrowdedTag(const QByteArray& data)
{
    qint64 line = 1;
    const auto skipTo = [&](qsizetype from, const char* end) {
        const qsizetype at = data.indexOf(end, from);
        const qsizetype stop = at < 0 ? data.size() : at + qsizetype(std::strlen(end));
        line += std::count(data.begin() + from, data.begin() + stop, '\n');
        return stop;
    };
    for (qsizetype i = 0; i < data.size();) {
        const char c = data[i];
        if (c != '<') {
            line += c == '\n';
            ++i;
            continue;
        }
        const QByteArrayView rest = QByteArrayView(data).sliced(i);
        if (rest.startsWith("<!--")) {
            i = skipTo(i, "-->");
        } else if (rest.startsWith("<![CDATA[")) {
            i = skipTo(i, "]]>");
        } else if (rest.startsWith("<?")) {
            i = skipTo(i, "?>");
        } else {
            // A tag: attributes are the equals signs outside its quoted values.
            const qint64 start = line;
            int attributes = 0;
            char quote = 0;
            for (++i; i < data.size() && (quote || data[i] != '>'); ++i) {
                const char t = data[i];
                line += t == '\n';
                if (quote)
                    quote = t == quote ? 0 : quote;
                else if (t == '"' || t == '\'')
                    quote = t;
                else if (t == '=' && ++attributes > FormLimits::Attributes)
                    return start;
            }
        }
    }
    return 0;
}

} // namespace

namespace {

// QUiLoader loads every Qt Designer plugin it can find as it is made (Debian's Qt Quick one pulls
// in Qt Quick), which costs a program's start-up more than its forms. Ours makes its own classes:
// plugins are looked for only when a layout names a class nobody here knows.
QStringList LibraryPathsSetAside;

QObject* WithoutDesignerPlugins(QObject* parent)
{
    LibraryPathsSetAside = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({});
    return parent;
}

} // namespace

TFormLoader::TFormLoader(QObject* parent)
    : QUiLoader(WithoutDesignerPlugins(parent))
{
    QCoreApplication::setLibraryPaths(std::exchange(LibraryPathsSetAside, {}));
    SubstituteFonts();
    RegisterClass<TQuickRep>();
    RegisterClass<TQRBand>();
    RegisterClass<TQRChildBand>();
    RegisterClass<TQRGroup>();
    RegisterClass<TQRLabel>();
    RegisterClass<TQRMemo>();
    RegisterClass<TQRDBText>();
    RegisterClass<TQRSysData>();
}

const QMetaObject* TFormLoader::MetaObjectFor(const QString& className) const
{
    if (auto it = FClasses.constFind(className); it != FClasses.cend())
        return it->Meta;
    return QtWidgetClasses().value(className);
}

TCustomControl* TFormLoader::SampleOf(const QString& className)
{
    const auto it = FClasses.find(className);
    if (it == FClasses.end())
        return nullptr;
    if (!it->Sample) {
        it->Sample.reset(it->Create());
        // Only asked whether values are readable: it never lays itself out.
        if (auto* control = qobject_cast<TCustomControl*>(it->Sample.get()))
            control->BeginLoading();
    }
    return qobject_cast<TCustomControl*>(it->Sample.get());
}

QString TFormLoader::NamedFileProblem(const QString& name)
{
    const auto problem = [&](const QString& reason) { return QStringLiteral("\"%1\": %2").arg(name, reason); };
    QString file;
    if (name.startsWith(u':')) {
        const QFileInfo info(name);
        if (!info.isFile())
            return problem(QStringLiteral("no such resource"));
        if (info.size() > FormLimits::FileBytes)
            return problem(QStringLiteral("%1 bytes, larger than a named file may be (%2 bytes)")
                               .arg(info.size())
                               .arg(FormLimits::FileBytes));
        file = name;
    } else {
        if (FFolder.isEmpty())
            return problem(QStringLiteral("a layout that is not read from a folder names only the program's resources"));
        // Qt's form builder takes a name relative to the layout's folder, as here; links are
        // followed, and wherever they lead must be inside the folder too.
        const QString canonical = QFileInfo(QDir(FFolder), name).canonicalFilePath();
        if (canonical.isEmpty())
            return problem(QStringLiteral("no such file"));
        const QString inside = FFolder.endsWith(u'/') ? FFolder : FFolder + u'/';
        if (!canonical.startsWith(inside))
            return problem(QStringLiteral("outside the layout's folder"));
        struct stat status {};
        if (::stat(QFile::encodeName(canonical).constData(), &status) != 0)
            return problem(QString::fromLocal8Bit(std::strerror(errno)));
        if (!S_ISREG(status.st_mode))
            return problem(QStringLiteral("not a regular file"));
        if (status.st_size > FormLimits::FileBytes)
            return problem(QStringLiteral("%1 bytes, larger than a named file may be (%2 bytes)")
                               .arg(qint64(status.st_size))
                               .arg(FormLimits::FileBytes));
        file = canonical;
    }
    // The picture's size from its header, before anything decodes it.
    QImageReader reader(file);
    const QSize size = reader.size();
    if (!size.isValid())
        return problem(QStringLiteral("not a picture this program reads"));
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > FormLimits::ImagePixels)
        return problem(QStringLiteral("%1 × %2 pixels, more than a picture may hold (%3)")
                           .arg(size.width())
                           .arg(size.height())
                           .arg(FormLimits::ImagePixels));
    FNamedPixels += pixels;
    if (FNamedPixels > FormLimits::LayoutImagePixels)
        return problem(QStringLiteral("the layout's pictures hold more than %1 pixels together").arg(FormLimits::LayoutImagePixels));
    return {};
}

void TFormLoader::Validate(const QString& path, const QByteArray& data)
{
    if (const qint64 crowded = LineOfCrowdedTag(data))
        Fail(path, QStringLiteral("line %1: an element with more than %2 attributes").arg(crowded).arg(FormLimits::Attributes));
    QXmlStreamReader xml(data);
    struct TOpen {
        const QMetaObject* Meta;
        TCustomControl* Sample; // one of our controls of the class, if it is one
    };
    // The widget property whose value comes next: its meta-property, or the sample that stores it.
    struct TProperty {
        QString Name;
        QMetaProperty Meta;
        TCustomControl* Stored = nullptr;
        bool Checked = true;
        // Qt's form builder takes a property's last value: each property holds one.
        bool HasValue = false;
        bool Event = false; // a Qt control's event, naming the form's handler
    };
    QList<TOpen> widgets; // each open <widget>, innermost last
    QList<QString> elements;
    std::optional<TProperty> property;
    QString iconText; // the old form of an icon: its file as the text of <iconset>
    bool sawRoot = false;
    FNamedPixels = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // Where the token starts, put into words only for a message.
        const qint64 lineNumber = xml.lineNumber();
        const auto line = [lineNumber] { return QStringLiteral("line %1").arg(lineNumber); };
        const auto failIf = [&](const QString& problem) {
            if (!problem.isEmpty())
                Fail(path, line() + QStringLiteral(": ") + problem);
        };
        if (token == QXmlStreamReader::DTD)
            Fail(path, line() + QStringLiteral(": a layout with a DOCTYPE is refused: it could declare entities"));
        if (token == QXmlStreamReader::Characters && !elements.isEmpty() && elements.last() == QLatin1String("iconset")
            && !xml.isWhitespace())
            iconText += xml.text();
        if (token == QXmlStreamReader::EndElement) {
            const QString element = elements.takeLast();
            if (element == QLatin1String("widget"))
                widgets.removeLast();
            if (element == QLatin1String("property"))
                property.reset();
            if (element == QLatin1String("iconset")) {
                const QString file = std::exchange(iconText, {});
                if (!file.isEmpty())
                    failIf(NamedFileProblem(file));
            }
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QString element = xml.name().toString();
        const QString parent = elements.isEmpty() ? QString() : elements.last();
        if (elements.isEmpty() && element != QLatin1String("ui"))
            Fail(path, line() + QStringLiteral(": not a form layout (the root element is <%1>)").arg(element));
        if (elements.size() >= FormLimits::ElementNesting)
            Fail(path, line() + QStringLiteral(": elements nested deeper than %1").arg(FormLimits::ElementNesting));
        if (element == QLatin1String("widget")) {
            if (widgets.size() >= FormLimits::WidgetNesting)
                Fail(path, line() + QStringLiteral(": widgets nested deeper than %1").arg(FormLimits::WidgetNesting));
            const QString className = xml.attributes().value(QLatin1String("class")).toString();
            const bool root = !sawRoot && FForm
                && (FRoot == TRoot::AnyClass || FForm->inherits(className.toLatin1().constData()));
            const QMetaObject* meta = root ? FForm->metaObject() : MetaObjectFor(className);
            if (!meta)
                Fail(path, line() + QStringLiteral(": unknown class \"%1\" (a layout holds only the classes this program makes)")
                                      .arg(className));
            sawRoot = true;
            widgets.append({ meta, root ? nullptr : SampleOf(className) });
            elements.append(element);
            continue;
        }
        if (element == QLatin1String("layout")) {
            const QString className = xml.attributes().value(QLatin1String("class")).toString();
            if (!className.isEmpty() && !IsLayoutClass(className))
                Fail(path, line() + QStringLiteral(": unknown layout class \"%1\"").arg(className));
        }
        if (element == QLatin1String("iconset")) {
            const QString theme = xml.attributes().value(QLatin1String("theme")).toString();
            if (!theme.isEmpty())
                Fail(path, line() + QStringLiteral(": icon \"%1\" of the system's theme: a layout's icons are its own files").arg(theme));
            iconText.clear();
        }
        if (element == QLatin1String("color") && xml.attributes().hasAttribute(QLatin1String("alpha")))
            failIf(WholeNumberProblem(QStringLiteral("alpha"), xml.attributes().value(QLatin1String("alpha")).toString(), 0, 255));
        if (element == QLatin1String("property") && parent == QLatin1String("widget")) {
            const QString name = xml.attributes().value(QLatin1String("name")).toString();
            const auto [meta, sample] = widgets.last();
            const int index = meta->indexOfProperty(name.toLatin1().constData());
            TProperty next;
            next.Name = name;
            if (index >= 0)
                next.Meta = meta->property(index);
            else if (sample && sample->StoresValue(name))
                next.Stored = sample;
            else if (TControlEvents::HasEvent(*meta, name))
                next.Event = true;
            else if (name == QLatin1String("buddy") && meta->inherits(&QLabel::staticMetaObject))
                next.Checked = false; // the form builder's own, set once every widget is made
            else
                Fail(path, line() + QStringLiteral(": unknown property \"%1\" of class %2").arg(name,
                                      QString::fromLatin1(meta->className())));
            property = next;
            elements.append(element);
            continue;
        }
        if (parent == QLatin1String("property") && property) {
            // The value of a widget's property, read here so that a bad one is refused with its line.
            if (std::exchange(property->HasValue, true))
                Fail(path, line() + QStringLiteral(": a second value for %1").arg(property->Name));
            const TProperty value = *property;
            if (value.Stored) {
                if (!IsPlainKind(element))
                    Fail(path, line() + QStringLiteral(": <%1> is not a value %2 takes").arg(element, value.Name));
                const QString text = xml.readElementText();
                if (xml.hasError())
                    break;
                failIf(element == QLatin1String("string") ? TextProblem(text) : QString());
                if (!value.Stored->ReadStoredValue(value.Name, text))
                    Fail(path, line() + QStringLiteral(": \"%1\" is not a value %2 takes").arg(text, value.Name));
                continue;
            }
            if (value.Event) {
                if (element != QLatin1String("string"))
                    Fail(path, line() + QStringLiteral(": <%1> is not a handler's name for %2").arg(element, value.Name));
                const QString text = xml.readElementText();
                if (xml.hasError())
                    break;
                failIf(TextProblem(text));
                continue;
            }
            if (value.Checked && IsPlainKind(element)) {
                const QString text = xml.readElementText();
                if (xml.hasError())
                    break;
                failIf(ValueProblem(value.Meta, element, text));
                continue;
            }
            if (value.Checked)
                failIf(ValueProblem(value.Meta, element, QString()));
        }
        if (IsLeaf(element, parent)) {
            const QString text = xml.readElementText();
            if (xml.hasError())
                break;
            if (element == QLatin1String("pixmap") || parent == QLatin1String("iconset"))
                failIf(NamedFileProblem(text));
            else
                failIf(PartProblem(element, parent, text));
            continue;
        }
        elements.append(element);
    }
    if (xml.hasError())
        Fail(path, QStringLiteral("line %1: malformed layout: %2").arg(xml.lineNumber()).arg(xml.errorString()));
    if (!sawRoot)
        Fail(path, QStringLiteral("the layout holds no form"));
}

void TFormLoader::Load(const QString& path, QWidget* form, TRoot rootClass)
{
    const QByteArray data = ReadLayout(path);
    // A layout compiled into the program was checked when the program was built and tested, and
    // nothing outside can change it: it is not checked again at every start.
    const bool compiledIn = path.startsWith(u':');
    const QString folder = QFileInfo(path).absolutePath();
    Build(data, path, form, rootClass, compiledIn ? folder : QFileInfo(folder).canonicalFilePath(), !compiledIn);
}

void TFormLoader::LoadData(const QByteArray& data, const QString& path, QWidget* form, TRoot rootClass, const QString& folder)
{
    Build(data, path, form, rootClass, folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath(), true);
}

void TFormLoader::Build(
    const QByteArray& data, const QString& path, QWidget* form, TRoot rootClass, const QString& folder, bool check)
{
    FRoot = rootClass;
    FForm = form;
    FRootCreated = false;
    FRefusedClass.clear();
    FCreated.clear();
    FFolder = folder;
    const auto done = qScopeGuard([this] {
        FForm = nullptr;
        FFolder.clear();
    });
    if (data.size() > FormLimits::LayoutBytes)
        Fail(path, QStringLiteral("%1 bytes: larger than a layout may be (%2 bytes)").arg(data.size()).arg(FormLimits::LayoutBytes));
    if (check)
        Validate(path, data);

    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    // Names of files are taken in the layout's folder, where they were checked.
    setWorkingDirectory(folder.isEmpty() ? QDir(QStringLiteral(":/")) : QDir(folder));
    QWidget* root = load(&buffer, nullptr);
    if (!FRefusedClass.isEmpty())
        Fail(path, QStringLiteral("unknown class \"%1\" (a layout holds only the classes this program makes)").arg(FRefusedClass));
    if (root != form)
        Fail(path, errorString().isEmpty() ? QStringLiteral("the layout could not be built") : errorString());

    for (QWidget* widget : std::as_const(FCreated)) {
        // Events stay for the form to wire by their handlers' names.
        QList<QByteArray> leftover = widget->dynamicPropertyNames();
        leftover.removeIf([widget](const QByteArray& name) {
            return TControlEvents::HasEvent(*widget->metaObject(), QString::fromLatin1(name));
        });
        if (!leftover.isEmpty()) {
            Fail(path, QStringLiteral("unreadable value \"%1\" = \"%2\" of %3")
                           .arg(QString::fromLatin1(leftover.first()),
                               widget->property(leftover.first().constData()).toString(), widget->objectName()));
        }
    }
    for (QWidget* widget : std::as_const(FCreated)) {
        // Layouts are designed at 96 ppi: a font in points keeps its designed pixel height on any
        // screen, as the old forms' fonts did.
        if (widget->testAttribute(Qt::WA_SetFont) && widget->font().pointSize() > 0) {
            QFont font = widget->font();
            font.setPixelSize(MulDiv(font.pointSize(), 96, 72));
            widget->setFont(font);
        }
        if (auto* control = qobject_cast<TCustomControl*>(widget))
            control->Loaded();
    }
    NoteLayoutLines(data);
    NotePictureFiles(data);
}

void TFormLoader::NotePictureFiles(const QByteArray& data) const
{
    QHash<QString, QWidget*> widgets;
    for (QWidget* widget : FCreated)
        widgets.insert(widget->objectName(), widget);
    widgets.insert(FForm->objectName(), FForm);
    QXmlStreamReader xml(data);
    QStringList open; // the names of the open widgets, innermost last
    QString property; // the widget's property being read
    while (!xml.atEnd() && !xml.hasError()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("widget"))
            open.removeLast();
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("widget")) {
            open.append(xml.attributes().value(QLatin1String("name")).toString());
        } else if (xml.name() == QLatin1String("property")) {
            property = xml.attributes().value(QLatin1String("name")).toString();
        } else if (xml.name() == QLatin1String("pixmap") && !open.isEmpty()) {
            const QString file = xml.readElementText();
            QWidget* widget = widgets.value(open.last());
            const QVariant picture = widget ? widget->property(property.toLatin1().constData()) : QVariant();
            if (picture.typeId() != QMetaType::QPixmap)
                continue;
            QVariantMap files = widget->property(PictureFilesProperty).toMap();
            files.insert(property, QVariantList { picture.value<QPixmap>().cacheKey(), file });
            widget->setProperty(PictureFilesProperty, files);
        }
    }
}

void TFormLoader::NoteLayoutLines(const QByteArray& data) const
{
    // A report tells of its printables' faults by the line that holds them.
    if (std::none_of(FCreated.cbegin(), FCreated.cend(), [](QWidget* w) { return qobject_cast<TQRPrintable*>(w); }))
        return;
    QHash<QString, int> lines;
    QXmlStreamReader xml(data);
    while (!xml.atEnd() && !xml.hasError())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("widget"))
            lines.insert(xml.attributes().value(QLatin1String("name")).toString(), int(xml.lineNumber()));
    for (QWidget* widget : FCreated)
        if (auto* printable = qobject_cast<TQRPrintable*>(widget))
            printable->SetLayoutLine(lines.value(printable->objectName()));
}

QWidget* TFormLoader::createWidget(const QString& className, QWidget* parent, const QString& name)
{
    if (!FRootCreated && FForm) {
        FRootCreated = true;
        FForm->setObjectName(name);
        return FForm;
    }
    QWidget* widget = nullptr;
    if (auto it = FClasses.constFind(className); it != FClasses.cend()) {
        widget = it->Create();
        widget->setObjectName(name);
        if (auto* control = qobject_cast<TCustomControl*>(widget))
            control->BeginLoading();
        // Constructed first and placed afterwards, as a component is, so a parent font arrives
        // after the constructor has run.
        widget->setParent(parent);
    } else if (QtWidgetClasses().contains(className)) {
        widget = QUiLoader::createWidget(className, parent, name);
    } else if (FRefusedClass.isEmpty()) {
        // Never asked of Qt, which would look for it in Designer plugins.
        FRefusedClass = className;
    }
    if (widget)
        FCreated.append(widget);
    return widget;
}
