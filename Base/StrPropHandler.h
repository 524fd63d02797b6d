#pragma once
// Change handlers of one string property. Before its owner changes the property it asks every
// registered handler, in registration order; any handler may veto the change by clearing
// allowChange, and a later one may allow it again. The owner applies the change only when
// allowChange is still true after Invoke.

#include <QString>

#include <memory>
#include <vector>

// A handler: a method of some object, kept as its two parts (code and object) so that the same
// pair can be found and removed again. Make one with Of<&Class::Method>(object).
struct TStringPropertyChange {
    using TCode = void (*)(void* object, void* sender, const QString& oldValue, const QString& newValue,
                           bool& allowChange);

    TCode Code = nullptr;
    void* Object = nullptr;

    bool Assigned() const { return Code != nullptr; }
    bool operator==(const TStringPropertyChange&) const = default;

    // Binds a member function void (T::*)(void* sender, const QString&, const QString&, bool&).
    // Each (T, Method) pair has its own code address, so equal bindings compare equal.
    template <auto Method, typename T> static TStringPropertyChange Of(T& object)
    {
        return {[](void* o, void* sender, const QString& oldValue, const QString& newValue, bool& allow) {
                    (static_cast<T*>(o)->*Method)(sender, oldValue, newValue, allow);
                },
                &object};
    }
};

class TStringPropertyHandler
{
public:
    TStringPropertyHandler() = default;
    TStringPropertyHandler(const TStringPropertyHandler&) = delete;
    TStringPropertyHandler& operator=(const TStringPropertyHandler&) = delete;

    // Creates the list when absent; an unassigned handler is not added. The same handler may be
    // added twice and is then called twice.
    void AddHandler(const TStringPropertyChange& handler);
    // Removes the first record equal to the handler; the list goes away with its last record.
    void RemoveHandler(const TStringPropertyChange& handler);
    void RemoveAllHandlers();
    // Calls every handler with the same arguments; each sees allowChange as the previous ones
    // left it. A handler may add or remove handlers while it runs: the call goes to the handlers
    // registered when Invoke started.
    void Invoke(void* sender, const QString& oldValue, const QString& newValue, bool& allowChange) const;

    int HandlersCount() const { return FList ? static_cast<int>(FList->size()) : 0; }
    // Whether the handler list exists (from the first AddHandler until the last removal).
    bool HasList() const { return FList != nullptr; }

private:
    std::unique_ptr<std::vector<TStringPropertyChange>> FList;
};
