// The About box: its texts and links, the links opening through the real xdg-open path,
// pictures drawn from SVG or left empty when missing, and the main window running it
// modally through the prompt seam.
#include "FakeXdgOpen.h"
#include "FrameFixture.h"

#include "ui/HyperLink.h"
#include "ui/MakerSite.h"
#include "ui/SvgPicture.h"
#include "ui/dialogs/AboutDlg.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

namespace qtest {
namespace {

// Collects the non-empty text of every QLabel under the dialog, so tests can look for a text
// without knowing which label holds it.
std::vector<std::string> LabelTexts(const QWidget& dialog)
{
    std::vector<std::string> texts;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts.push_back(label->text().toStdString());
    return texts;
}

bool Has(const std::vector<std::string>& texts, const std::string& text)
{
    // Matches whole label texts only, not substrings.
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Each test gets a fresh XDG_CONFIG_HOME and a reset prompt recorder, so the prompts it sees are
// its own.
class AboutTest : public ::testing::Test {
protected:
    AboutTest() : m_configHome("XDG_CONFIG_HOME", m_home.Dir()) { TestPrompts().Reset(); }
    // m_home is declared first, so it exists when m_configHome reads its Dir(). Destruction runs
    // in reverse, so the variable is restored before the folder is removed.
    TempFolder m_home;
    ScopedEnv m_configHome;
};

TEST_F(AboutTest, ShowsNameVersionMakerAndTheTwoLinksToTheMakersSite)
{
    CAboutDlg about;
    about.show();
    EXPECT_EQ(about.windowTitle(), "About Quarrow");
    EXPECT_TRUE(about.isModal());
    const std::vector<std::string> texts = LabelTexts(about);
    // Each entry must be the whole text of some label.
    for (const char* text : {"Quarrow", "Version 1.2", "Copyright \u00A9 2026 Orlendi", "Visit -->",
                             "for more great products!", "https://quarrow.orlendi.example"})
        EXPECT_TRUE(Has(texts, text)) << text;
    EXPECT_EQ(about.SiteLink()->text().toStdString(), kMakerSite);
    EXPECT_EQ(about.SiteLink()->Target(), "https://quarrow.orlendi.example/index.php?referer=quarrow_program");
    EXPECT_EQ(about.DonateLink()->Target(), "https://quarrow.orlendi.example/donate.php?referer=quarrow_program");
    EXPECT_TRUE(about.OkButton()->isDefault());
    // The donate link shows a picture in place of text.
    EXPECT_NE(about.DonateLink()->Picture(), nullptr);
    EXPECT_TRUE(about.DonateLink()->text().isEmpty());

    // The banner spans the top; OK ends the dialog.
    EXPECT_EQ(about.Banner()->y(), 0);
    // The banner may be up to two pixels narrower than the dialog.
    EXPECT_GE(about.Banner()->width(), about.width() - 2);
    QTest::mouseClick(about.OkButton(), Qt::LeftButton);
    EXPECT_EQ(about.result(), QDialog::Accepted);
    EXPECT_FALSE(about.isVisible());
}

TEST_F(AboutTest, BothLinksOpenThroughXdgOpenAndTurnPurpleOnlyWhenThatSucceeds)
{
    CFakeXdgOpen xdgOpen;
    CAboutDlg about;
    about.show();
    for (CHyperLink* link : {about.SiteLink(), about.DonateLink()}) {
        SCOPED_TRACE(link->Target());
        EXPECT_EQ(link->CurrentColor(), QColor(0, 0, 255));
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
        // Status 2 makes the fake opener fail, so the link must stay unvisited and blue.
        xdgOpen.SetStatus(2);
        QTest::mouseClick(link, Qt::LeftButton);
        // Opening runs in the background, so the test waits for the attempt to end before checking
        // the link's state.
        ASSERT_TRUE(WaitUntil([&] { return !link->IsOpening(); }));
        EXPECT_FALSE(link->IsVisited());
        EXPECT_EQ(link->CurrentColor(), QColor(0, 0, 255));
        xdgOpen.SetStatus(0);
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(2, 2));
        EXPECT_TRUE(WaitUntil([&] { return link->IsVisited(); }));
        // A successful open marks the link visited and turns its WindowText purple, (128, 0, 128).
        EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(128, 0, 128));
    }
    // Each link reached the opener twice, the failing and the succeeding click, in click order,
    // with one target per line.
    EXPECT_EQ(xdgOpen.Opened(), about.SiteLink()->Target() + "\n" + about.SiteLink()->Target() + "\n" +
                                    about.DonateLink()->Target() + "\n" + about.DonateLink()->Target() + "\n");
    // The failed open raised no prompt.
    EXPECT_TRUE(TestPrompts().Seen().empty());
}

TEST_F(AboutTest, PicturesAreDrawnFromTheirSvgAndAMissingOneLeavesAnEmptyAreaOfItsSize)
{
    // A 10 by 10 SVG that is red everywhere, so its centre pixel is red whatever the scaling.
    const auto svg = m_home.Write("red.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                                             "<rect width=\"10\" height=\"10\" fill=\"#ff0000\"/></svg>");
    struct Case {
        QString path;
        bool loaded;
    };
    for (const Case& c : {Case{QString::fromStdString(svg.string()), true}, Case{":/icons/no-such.svg", false}}) {
        SCOPED_TRACE(c.path.toStdString());
        CHyperLink link(QString{});
        // The link takes the requested 40 by 20 size whether or not the picture loads. The centre
        // is red only when the picture loaded.
        link.SetPicture(c.path, QSize(40, 20));
        link.show();
        EXPECT_EQ(link.size(), QSize(40, 20));
        EXPECT_EQ(link.Picture()->IsLoaded(), c.loaded);
        const QImage image = link.grab().toImage();
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2) == QColor(255, 0, 0), c.loaded);
    }
    // Whether or not the program's own pictures are there, the box opens with its layout.
    CAboutDlg about;
    about.show();
    // The banner keeps its size hint even if its picture is missing.
    EXPECT_EQ(about.Banner()->size(), about.Banner()->sizeHint());
    EXPECT_FALSE(about.grab().isNull());
}

TEST_F(FrameTest, HelpAboutRunsTheAboutBoxModallyOverTheWindow)
{
    CMainFrame& frame = Open();
    QWidget* parent = nullptr;
    bool wasAbout = false;
    // The queued handler takes the place of the modal loop. It records the dialog's parent and
    // type, clicks OK and returns the dialog's result.
    TestPrompts().QueueModal([&](QDialog& dialog) {
        parent = dialog.parentWidget();
        wasAbout = qobject_cast<CAboutDlg*>(&dialog) != nullptr;
        dialog.show();
        QTest::mouseClick(static_cast<CAboutDlg&>(dialog).OkButton(), Qt::LeftButton);
        return dialog.result();
    });
    frame.Action(CMainFrame::ID_APP_ABOUT)->trigger();
    // Exactly one modal went through the prompt seam, with the dialog's title, parented to the
    // frame. The frame is enabled again once it ends.
    ASSERT_EQ(TestPrompts().Count(CScriptedPrompts::Modal), 1);
    EXPECT_EQ(TestPrompts().Seen().back().title, "About Quarrow");
    EXPECT_TRUE(wasAbout);
    EXPECT_EQ(parent, &frame);
    EXPECT_TRUE(frame.isEnabled());
}

} // namespace
} // namespace qtest
