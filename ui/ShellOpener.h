#pragma once
// Opens files, folders and addresses with xdg-open without ever blocking the window: the
// opener runs on its own, the event loop watches for its end (a pidfd), and only then is
// its failure reported.
#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CShellOpener : public QObject {
    Q_OBJECT
public:
    // Called once per target with the reason it could not be opened, empty when it was.
    using Done = std::function<void(const std::string& reason)>;

    explicit CShellOpener(QObject* parent = nullptr);
    ~CShellOpener() override;

    // Starts xdg-open on `target` and returns at once. `done` runs from the event loop
    // when the opener has ended (at once if it cannot be started), never after this
    // object is gone.
    void Open(const std::string& target, Done done);

    // How many openers have not ended yet.
    int Running() const { return int(m_children.size()); }

private:
    struct Child;
    void Reap(Child* child);

    std::vector<std::unique_ptr<Child>> m_children;
};
