#pragma once
// The one interface through which free-form name=value parameter lists are read and edited: the
// additional parameters of a spectrum header, the parameters of calculation plug-ins and the
// spectrum parameters of an analysis configuration. A view holds no data of its own; it works on
// its owner's list at once. Views are handed out as shared pointers (the owner must outlive them).

#include <QString>

class IParametersList
{
public:
    virtual ~IParametersList() = default;

    virtual QString GetCaption() const = 0;
    virtual int GetCount() const = 0;
    virtual QString GetValue(const QString& Name) const = 0;
    virtual void SetValue(const QString& Name, const QString& Value) = 0;
    // Empty outside 0 .. count - 1.
    virtual QString GetValueFromIndex(int Index) const = 0;
    virtual void SetValueFromIndex(int Index, const QString& Value) = 0;
    virtual QString GetName(int Index) const = 0;
    virtual void Add(const QString& Name, const QString& Value) = 0;
    virtual void Delete(const QString& Name) = 0;
    virtual bool Exists(const QString& Name) const = 0;
    // Nothing for no source; else Clear, then Add of every name and value of the source in order.
    virtual void Assign(const IParametersList* Source) = 0;
    virtual void Clear() = 0;
};
