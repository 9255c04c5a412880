#pragma once

#include <Skewline/FormsExport.h>
#include <QHash>
#include <QUiLoader>

#include <functional>
#include <memory>
#include <stdexcept>

class QWidget;
class TCustomControl;

// A stored layout that cannot be read: the message names the file and the problem.
class SKEWLINE_FORMS_EXPORT EFormError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Maps the old screen fonts that layouts name onto installed faces of the same widths.
SKEWLINE_FORMS_EXPORT void SubstituteFonts();

// Loads Qt Designer layouts that name our classes. Every stored value goes through its writer in
// file order, then each of our components gets Loaded().
class SKEWLINE_FORMS_EXPORT TFormLoader : public QUiLoader {
    Q_OBJECT

public:
    explicit TFormLoader(QObject* parent = nullptr);

    template <class T>
    void RegisterClass()
    {
        FClasses.insert(QString::fromLatin1(T::staticMetaObject.className()),
            { &T::staticMetaObject, [] { return static_cast<QWidget*>(new T(nullptr)); }, nullptr });
    }

    // How deep widgets may nest in a layout, and elements of any kind.
    static constexpr int MaxWidgetNesting = 100;
    static constexpr int MaxElementNesting = 400;

    // The layout's root element becomes the form itself: one of the root's class, or, for a
    // program that only wants what a layout holds, any form.
    enum class TRoot { SameClass, AnyClass };
    void Load(const QString& path, QWidget* form, TRoot root = TRoot::SameClass);
    // The same from a layout's bytes; `name` is what messages call them.
    void LoadData(const QByteArray& data, const QString& name, QWidget* form, TRoot root = TRoot::SameClass);

protected:
    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override;

private:
    struct TClass {
        const QMetaObject* Meta;
        std::function<QWidget*()> Create;
        // One made to be asked which stored values the class takes.
        std::shared_ptr<QWidget> Sample;
    };
    void Validate(const QString& path, const QByteArray& data);
    const QMetaObject* MetaObjectFor(const QString& className);
    TCustomControl* SampleOf(const QString& className);

    QHash<QString, TClass> FClasses;
    QHash<QString, const QMetaObject*> FQtClasses;
    QHash<QString, std::shared_ptr<QWidget>> FPluginSamples;
    QWidget* FForm = nullptr;
    TRoot FRoot = TRoot::SameClass;
    bool FRootCreated = false;
    bool FPluginsLoaded = false;
    bool FCompiledIn = false;
    QList<QWidget*> FCreated;
};
