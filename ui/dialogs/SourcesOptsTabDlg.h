#pragma once
// The Options dialog's "Sources" page: which parts of a page links are read from besides
// img src and a href, which are always read.
#include <QWidget>

class ExtraOptions;
class QCheckBox;

class CSourcesOptsTabDlg : public QWidget {
    Q_OBJECT
public:
    explicit CSourcesOptsTabDlg(QWidget* parent = nullptr);

    void SetOptions(const ExtraOptions& options);
    void GetOptions(ExtraOptions& options) const;

    bool IsModified() const { return m_modified; }
    void ClearModified() { m_modified = false; }
    void EnableControls(bool enable);

    QCheckBox* SrcsetBox() const { return m_srcset; }
    QCheckBox* LazyBox() const { return m_lazy; }
    QCheckBox* MediaBox() const { return m_media; }
    QCheckBox* CssBox() const { return m_css; }

signals:
    void modifiedChanged();

private:
    void SetModified();

    QCheckBox* m_srcset;
    QCheckBox* m_lazy;
    QCheckBox* m_media;
    QCheckBox* m_css;
    bool m_modified = false;
};
