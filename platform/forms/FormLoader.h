// SPDX-License-Identifier: MIT
#pragma once

/// \file
/// Loading stored layouts (Qt Designer files that name our classes): TFormLoader.

#include <Skewline/FormsExport.h>
#include <QHash>
#include <QUiLoader>

#include <functional>
#include <memory>
#include <stdexcept>

class QWidget;
class TCustomControl;

/// A stored layout that cannot be read: the message names the file, the line and the problem.
class SKEWLINE_FORMS_EXPORT EFormError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// What a stored layout may hold at most; a layout past any of these is refused whole, with the
/// line and the limit (docs/design.md, "Limits").
namespace FormLimits {
/// Bytes of a layout file; a larger one is refused before it is read.
inline constexpr qint64 LayoutBytes = 8 * 1024 * 1024;
/// Bytes of each picture or icon file a layout names.
inline constexpr qint64 FileBytes = 16 * 1024 * 1024;
/// Pixels of each picture or icon a layout names.
inline constexpr qint64 ImagePixels = 4096 * 4096;
/// Pixels of all the pictures and icons a layout names, together.
inline constexpr qint64 LayoutImagePixels = 4 * ImagePixels;
/// How deep widgets may nest.
inline constexpr int WidgetNesting = 100;
/// How deep elements of any kind may nest.
inline constexpr int ElementNesting = 400;
/// Attributes of one element (a layout's have at most a few).
inline constexpr int Attributes = 64;
/// The largest magnitude of a position or size in pixels (geometry, Left, Top, Width, Height): Qt's
/// largest widget size.
inline constexpr int Coordinate = 16777215;
} // namespace FormLimits

/// The dynamic property in which a loaded widget keeps the file each of its pictures came from (a
/// map from the property's name, such as "pixmap", to the picture's cache key and the file as the
/// layout names it), so that a saved layout names the same file while the picture is the same.
inline constexpr char PictureFilesProperty[] = "skewline_pictures";

/// Loads Qt Designer layouts that name our classes. Every stored value is checked, then goes through
/// its writer in file order, then each of our components gets Loaded(). Only our classes, the ones
/// registered, and the plain Qt widgets our layouts use are made: no Designer plugin, QML or other
/// code is loaded for a layout. Pictures and icons come only from the program's resources or the
/// layout's own folder.
class SKEWLINE_FORMS_EXPORT TFormLoader : public QUiLoader {
    Q_OBJECT

public:
    /// A loader that knows the report's classes.
    explicit TFormLoader(QObject* parent = nullptr);

    /// Lets layouts hold T, one of our classes from a layer above (such as TSkewline).
    template <class T>
    void RegisterClass()
    {
        FClasses.insert(QString::fromLatin1(T::staticMetaObject.className()),
            { &T::staticMetaObject, [] { return static_cast<QWidget*>(new T(nullptr)); }, nullptr });
    }

    /// The layout's root element becomes the form itself: one of the root's class, or, for a
    /// program that only wants what a layout holds, any form.
    enum class TRoot { SameClass, AnyClass };
    /// Loads the layout file at path into form; files the layout names are looked for in its folder.
    /// Throws EFormError, naming the file, the line and the problem, for a layout it refuses.
    void Load(const QString& path, QWidget* form, TRoot root = TRoot::SameClass);
    /// The same from a layout's bytes; `name` is what messages call them. Such a layout may name
    /// only the program's resources, and files in `folder` when one is given (a layout read from
    /// standard input: the working folder).
    void LoadData(const QByteArray& data, const QString& name, QWidget* form, TRoot root = TRoot::SameClass,
        const QString& folder = QString());

protected:
    /// Makes the form, our classes and the Qt widgets our layouts use; nothing else.
    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override;

private:
    struct TClass {
        const QMetaObject* Meta;
        std::function<QWidget*()> Create;
        /// One made to be asked which stored values the class takes.
        std::shared_ptr<QWidget> Sample;
    };
    /// Builds the layout; files it names are looked for in folder (none when empty), and a layout
    /// compiled into the program is not checked again.
    void Build(const QByteArray& data, const QString& name, QWidget* form, TRoot root, const QString& folder,
        bool check);
    void Validate(const QString& path, const QByteArray& data);
    /// Gives each report printable made the line of the layout that holds it.
    void NoteLayoutLines(const QByteArray& data) const;
    /// Gives each widget made the files its pictures came from (PictureFilesProperty).
    void NotePictureFiles(const QByteArray& data) const;
    const QMetaObject* MetaObjectFor(const QString& className) const;
    TCustomControl* SampleOf(const QString& className);
    /// Why the file a layout names cannot be read; empty when it can. Counts its pixels.
    QString NamedFileProblem(const QString& name);

    QHash<QString, TClass> FClasses;
    QWidget* FForm = nullptr;
    TRoot FRoot = TRoot::SameClass;
    bool FRootCreated = false;
    /// The layout's folder, canonical; empty for a layout given as bytes.
    QString FFolder;
    qint64 FNamedPixels = 0;
    /// A class that a layout named and nobody here makes.
    QString FRefusedClass;
    QList<QWidget*> FCreated;
};
