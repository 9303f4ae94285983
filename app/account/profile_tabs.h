#pragma once
// The user and company tabs of the profile screen. Each shows its controller's state: a read-only view of
// the stored profile, or the form of the edited one while the controller is editing. The tabs keep no
// data; every control sends one event (the user tab's reuse switch and save button also hand the contact
// person to the company controller), and a refused picture pick opens the error dialog.
#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "app/account/company_profile_controller.h"
#include "app/account/user_profile_controller.h"

class QPushButton;
class QVBoxLayout;

namespace hc {

// Replaces its content with a fresh build whenever the shown state asks for it; the old content is
// deleted later, so a press that caused the rebuild finishes on a live widget.
class ProfileTabBase : public QWidget {
    Q_OBJECT
public:
    explicit ProfileTabBase(QWidget* parent = nullptr);

    // The face shown now: the view or the form.
    QWidget* content() const { return m_content; }

protected:
    void rebuild();
    virtual QWidget* build() = 0;

private:
    QWidget* m_content = nullptr;
};

class CompanyProfileForm : public QWidget {
    Q_OBJECT
public:
    explicit CompanyProfileForm(const CompanyProfileState& state, QWidget* parent = nullptr);
};

class CompanyProfileTab : public ProfileTabBase {
    Q_OBJECT
public:
    explicit CompanyProfileTab(QWidget* parent = nullptr);

    // None while the view is shown.
    CompanyProfileForm* form() const { return qobject_cast<CompanyProfileForm*>(content()); }

protected:
    QWidget* build() override;

private:
    void stateChanged();

    CompanyProfileController& m_controller;
    CompanyProfileState m_shown;
};

class UserProfileForm : public QWidget {
    Q_OBJECT
public:
    UserProfileForm(const UserProfileState& state, QWidget* parent = nullptr);
};

class UserProfileTab : public ProfileTabBase {
    Q_OBJECT
public:
    explicit UserProfileTab(QWidget* parent = nullptr);

    UserProfileForm* form() const { return qobject_cast<UserProfileForm*>(content()); }

protected:
    QWidget* build() override;

private:
    void stateChanged();

    UserProfileController& m_controller;
    UserProfileState m_shown;
};

// Asks before a profile is deleted: cancel only closes it; delete runs the action, then closes it.
class ProfileDeleteDialog : public QFrame {
    Q_OBJECT
public:
    explicit ProfileDeleteDialog(std::function<void()> onDelete, QWidget* parent = nullptr);

    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* deleteButton() const { return m_delete; }

private:
    QPushButton* m_cancel;
    QPushButton* m_delete;
};

} // namespace hc
