// The class library's own rules: the exception box's text, reading a
// window definition, which fails loudly on anything it does not know, and
// message boxes that show all of their text.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <string>
#include <vector>

#include "Application.h"
#include "Exceptions.h"
#include "FormReader.h"
#include "Forms.h"
#include "MessageBox.h"
#include "OffscreenApplication.h"
#include "Resources.h"
#include "Timer.h"
#include "qt/CentredBox.h"

namespace {

TEST(ExceptionBox, AddsAFullStopAfterCharactersAboveIt) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"broken", "broken."},
      {"JPEG エラー #42", "JPEG エラー #42."},
      {"ファイル x を作成できません", "ファイル x を作成できません."},
      {"done.", "done."},
      {"what!", "what!"},
      {"a-", "a-"},
      {"a/", "a/."},
      {"保存しました。", "保存しました。."},
  };
  for (const auto& [message, shown] : cases) EXPECT_EQ(ExceptionBoxText(message), shown) << message;
}

TEST(FormDefinition, ReadsObjectsPropertiesAndChildren) {
  const TObjectDefinition root = ParseFormDefinition(R"(
    // comment
    object Main: TMain
      Caption = 'It''s 表示'
      Left = -12
      Visible = False
      Color = clBlack
      Font.Name = 'x'
      object Child: TImage
        Stretch = True
      end
    end)");
  EXPECT_EQ(root.name, "Main");
  EXPECT_EQ(root.className, "TMain");
  ASSERT_EQ(root.properties.size(), 5U);
  EXPECT_EQ(root.properties[0].second.text, "It's 表示");
  EXPECT_EQ(root.properties[1].second.integer, -12);
  EXPECT_EQ(root.properties[2].second.kind, TPropertyValue::Boolean);
  EXPECT_FALSE(root.properties[2].second.boolean);
  EXPECT_EQ(root.properties[3].second.kind, TPropertyValue::Identifier);
  EXPECT_EQ(root.properties[4].first, "Font.Name");
  ASSERT_EQ(root.children.size(), 1U);
  EXPECT_EQ(root.children[0].className, "TImage");
}

TEST(FormDefinition, SyntaxErrorsNameTheirLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"object A: TA\n  Left = \nend", "line 3"},
      {"object A TA\nend", "line 1"},
      {"object A: TA\n  Caption = 'open\nend", "line 2"},
      {"object A: TA\n", "line 2"},
      {"object A: TA\nend\nextra", "line 3"},
      {"", "line 1"},
  };
  for (const auto& [text, where] : cases) {
    try {
      ParseFormDefinition(text);
      ADD_FAILURE() << "parsed: " << text;
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(where), std::string::npos) << e.Message();
    }
  }
}

// A form whose definition is given by each test.
class TTestForm : public TForm {
 public:
  explicit TTestForm(const std::string& definition) : TForm(nullptr) {
    static int counter = 0;
    const std::string name = "test" + std::to_string(++counter) + ".dfm";
    fText = definition;
    const auto* bytes = reinterpret_cast<const unsigned char*>(fText.data());
    RegisterResource(name, bytes, bytes + fText.size());
    ReadDefinition(name);
  }
  std::string_view ClassName() const override { return "TTestForm"; }
  TImage* Image1 = nullptr;
  TTimer* Timer1 = nullptr;
  int clicks = 0;

 protected:
  void Publish(Published& published) override {
    published.Field("Image1", Image1);
    published.Field("Timer1", Timer1);
    published.Handler("Image1Click", [this](TObject*) { ++clicks; });
  }

 private:
  std::string fText;
};

TEST(FormDefinition, BindsElementsByName) {
  TTestForm form(
      "object F: TTestForm\n ClientWidth = 10\n ClientHeight = 20\n"
      " object Image1: TImage\n  Align = alClient\n end\n"
      " object Timer1: TTimer\n  Interval = 5\n  Enabled = False\n end\nend");
  ASSERT_NE(form.Image1, nullptr);
  EXPECT_EQ(form.Image1->Width(), 10);
  EXPECT_EQ(form.Image1->Height(), 20);
  ASSERT_NE(form.Timer1, nullptr);
  EXPECT_EQ(form.Timer1->Interval(), 5);
  EXPECT_FALSE(form.Timer1->Enabled());
}

TEST(FormDefinition, UnknownNamesFailLoudly) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"object F: TOther\nend", "クラス TOther が見つかりません"},
      {"object F: TTestForm\n object Image1: TLabel\n end\nend", "クラス TLabel が見つかりません"},
      {"object F: TTestForm\n object Image9: TImage\n end\nend", "フィールド Image9 が見つかりません"},
      // A field of another kind does not bind either.
      {"object F: TTestForm\n object Timer1: TImage\n end\nend", "フィールド Timer1 が見つかりません"},
      {"object F: TTestForm\n Colour = clBlack\nend", "プロパティ F.Colour は存在しません"},
      {"object F: TTestForm\n object Image1: TImage\n  Stretch = 3\n end\nend",
       "プロパティ Image1.Stretch の値が不正です"},
      {"object F: TTestForm\n OnCreate = Missing\nend", "メソッド Missing が見つかりません"},
      {"object F: TTestForm\n object Image1: TImage\n  Picture.Resource = 'none.bmp'\n end\nend",
       "リソース none.bmp が見つかりません"},
  };
  for (const auto& [text, message] : cases) {
    try {
      TTestForm form(text);
      ADD_FAILURE() << "read: " << text;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), message) << text;
    }
  }
}

// A box shows all of its text: a long path wraps inside it, a name with no
// place to break it included, and the box stays within the screen.
TEST(MessageBox, ShowsALongPathWhole) {
  const QString name(200, QChar('d'));
  const QString text = "ファイル /home/someone/" + name + "/Orvessa ～ rocket.jpg を作成できません.";
  CentredBox box(nullptr);
  box.SetPlainText(text);
  box.show();
  const auto* label = box.findChild<QLabel*>("qt_msgbox_label");
  ASSERT_NE(label, nullptr);
  // What is shown reads as the text given: the breaks added are invisible.
  EXPECT_EQ(QString(label->text()).remove(QChar(0x200B)), text);
  const QRect needed =
      label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 100000), Qt::TextWordWrap, label->text());
  EXPECT_LE(needed.width(), label->width());
  EXPECT_LE(needed.height(), label->height());
  EXPECT_LE(box.width(), 1024);
  box.hide();
}

// Far past any text a box could show whole, the middle gives way.
TEST(MessageBox, ShortensAnOverlongTextInItsMiddle) {
  struct Case {
    std::string text;
    std::size_t characters;
    std::string shortened;
  };
  const std::vector<Case> cases = {
      {"", 3, ""},
      {"abcdef", 6, "abcdef"},
      {"abcdefg", 6, "abc…fg"},
      {"abcdefg", 2, "a…"},
      {"abcdefg", 1, "…"},
      // Characters are counted, and never split.
      {"写真フォルダ/表示テスト", 12, "写真フォルダ/表示テスト"},
      {"写真フォルダ/表示テスト", 7, "写真フ…テスト"},
      {"ファイル /a/b/c/d/e/f/g/h/i/x.jpg が見つかりません", 21, "ファイル /a/b/…g が見つかりません"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShortenedInTheMiddle(c.text, c.characters), c.shortened) << c.text;
}

// A missing path of 3841 bytes: the box is shown its beginning and end.
TEST(MessageBox, ShowsAnOverlongPathShortened) {
  std::string path = "/home/someone";
  while (path.size() < 3830) path += "/folder";
  path += "/rocket.jpg";
  const std::string text = "ファイル " + path + " が見つかりません";
  std::vector<TShownBox> shown;
  SetBoxAnswerer([&](const TShownBox& box) {
    shown.push_back(box);
    return 0;
  });
  ShowBox("Orvessa", text, BoxIcon::Error, {{"OK", 1}}, 0, 1);
  SetBoxAnswerer(nullptr);
  ASSERT_EQ(shown.size(), 1U);
  EXPECT_EQ(shown[0].text, ShortenedInTheMiddle(text, kLongestBoxText));
  EXPECT_EQ(QString::fromStdString(shown[0].text).toStdU32String().size(), kLongestBoxText);
  EXPECT_EQ(shown[0].text.rfind("ファイル /home/someone/folder/", 0), 0U);
  EXPECT_NE(shown[0].text.find("/folder/rocket.jpg が見つかりません"), std::string::npos);
}

// Even a text within that length may not fit a small screen: the box then
// shows less of its middle, and its button stays on the screen.
TEST(MessageBox, IsNeverTallerThanTheScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  QString text = "ファイル ";
  for (int line = 0; line < 200; ++line) text += QString("line %1\n").arg(line);
  text += "の終わり";
  CentredBox box(nullptr);
  box.SetPlainText(text);
  box.addButton("OK", QMessageBox::AcceptRole);
  box.show();
  EXPECT_LE(box.height(), screen.height());
  EXPECT_TRUE(screen.contains(box.geometry())) << box.geometry().y() << " " << box.height();
  const auto* label = box.findChild<QLabel*>("qt_msgbox_label");
  ASSERT_NE(label, nullptr);
  const QString shown = QString(label->text()).remove(QChar(0x200B));
  EXPECT_TRUE(shown.startsWith("ファイル line 0\n"));
  EXPECT_TRUE(shown.endsWith("line 199\nの終わり"));
  EXPECT_TRUE(shown.contains(QChar(0x2026)));
  for (const QPushButton* button : box.findChildren<QPushButton*>()) {
    EXPECT_TRUE(box.rect().contains(QRect(button->mapTo(&box, QPoint(0, 0)), button->size())));
  }
  box.hide();
}

TEST(MessageBox, BreaksOnlyLongStretchesWithoutABreak) {
  for (const QString& kept : {QString("600 x 600 のOrvessa形式で保存しました。"),
                              QString("/home/someone/Pictures/rocket.jpg"), QString("")}) {
    EXPECT_EQ(BreakableText(kept), kept);
  }
  const QString name(30, QChar('d'));
  const QString broken = BreakableText("in " + name + " now");
  // Between every two characters of the name; the short words stay whole.
  EXPECT_GE(broken.count(QChar(0x200B)), 29);
  EXPECT_TRUE(broken.startsWith(QString("in d") + QChar(0x200B) + "d"));
  EXPECT_TRUE(broken.endsWith(" now"));
  EXPECT_EQ(QString(broken).remove(QChar(0x200B)), "in " + name + " now");
}

}  // namespace
