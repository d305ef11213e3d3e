// Base classes of the class library: objects, owned components, event
// handlers and the line-list interface.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TObject {
public:
    virtual ~TObject() = default;
};

// Handler of a notification such as a click; `Sender` is the object that
// fired it.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// A named object that owns the components created with it as owner and
// destroys them, last created first, when it is destroyed itself.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* Owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    std::size_t ComponentCount() const { return components_.size(); }

protected:
    // Destroys the owned components, last created first.
    void DestroyComponents();

private:
    void Remove(TComponent* component);

    TComponent* owner_;
    std::string name_;
    std::vector<TComponent*> components_;
};

// An ordered list of text lines.
class TStrings : public TObject {
public:
    virtual void Clear() = 0;
    virtual void Add(const std::string& line) = 0;
    virtual int Count() const = 0;
    virtual std::string Get(int index) const = 0;

    // While at least one BeginUpdate is open, added lines may be collected
    // and shown together by the last EndUpdate.
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }

protected:
    virtual void SetUpdateState(bool /*updating*/) {}

private:
    int updateCount_ = 0;
};
