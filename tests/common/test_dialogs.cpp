// The dialog service, its recorder, the silent abandonment and the single-quote refusal.
#include <QtTest>

#include <QApplication>
#include <QLineEdit>

#include "common/dialogs.h"
#include "common/quoting.h"

using namespace common;

class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    void recorderCapturesAndAnswers()
    {
        // While a DialogRecorder exists, Dialogs calls are recorded in it and answered from it.
        // queueAnswer supplies the reply to the next question only. After that, the default answer
        // applies, which is true until setDefaultAnswer changes it, as the next two checks show.
        DialogRecorder rec;
        rec.queueAnswer(false);
        QVERIFY(!Dialogs::askOkCancel(QStringLiteral("确定删除吗?"), QStringLiteral("提示")));
        QVERIFY(Dialogs::askYesNo(QStringLiteral("再来?"), QStringLiteral("提示")));  // default answer
        rec.setDefaultAnswer(false);
        QVERIFY(!Dialogs::askYesNo(QStringLiteral("三"), QStringLiteral("提示")));
        Dialogs::info(QStringLiteral("信息"));
        QCOMPARE(rec.requests().size(), 4);
        QCOMPARE(rec.requests()[0].buttons, DialogButtons::OkCancel);
        // Dialogs::info without a caption is recorded with the caption "提示信息" and the Information
        // icon.
        QCOMPARE(rec.requests()[3].caption, QStringLiteral("提示信息"));
        QCOMPARE(rec.requests()[3].icon, DialogIcon::Information);
        QCOMPARE(rec.lastText(), QStringLiteral("信息"));
    }

    // One look per kind of box, whoever asks.
    void oneLookPerKind()
    {
        DialogRecorder rec;
        QApplication::setApplicationDisplayName(QStringLiteral("沃莫会员管理系统"));
        Dialogs::message(QStringLiteral("a"));
        Dialogs::message(QStringLiteral("b"), QStringLiteral("沃莫会员管理系统"));
        Dialogs::message(QStringLiteral("c"), QStringLiteral("错误"), DialogIcon::Error);
        Dialogs::message(QStringLiteral("d"), QStringLiteral("提示"), DialogIcon::Warning);
        // An empty caption with DialogIcon::None is expected to come out as "提示" with the Question
        // icon, so None is not kept for questions.
        Dialogs::askOkCancel(QStringLiteral("e"), QString(), DialogIcon::None);
        const QList<QPair<QString, DialogIcon>> want{{QStringLiteral("提示"), DialogIcon::Information},
                                                     {QStringLiteral("提示"), DialogIcon::Information},
                                                     {QStringLiteral("错误"), DialogIcon::Error},
                                                     {QStringLiteral("提示"), DialogIcon::Warning},
                                                     {QStringLiteral("提示"), DialogIcon::Question}};
        for (int i = 0; i < want.size(); ++i) {
            QCOMPARE(rec.requests()[i].caption, want[i].first);
            QCOMPARE(rec.requests()[i].icon, want[i].second);
        }
    }

    void recordersNest()
    {
        DialogRecorder outer;
        {
            // The innermost live recorder takes every request. The outer one gets nothing while
            // the inner exists and records again once the inner is destroyed.
            DialogRecorder inner;
            Dialogs::message(QStringLiteral("内"));
            QCOMPARE(inner.texts(), QStringList{QStringLiteral("内")});
        }
        Dialogs::message(QStringLiteral("外"));
        QCOMPARE(outer.texts(), QStringList{QStringLiteral("外")});
    }

    void abandonStopsTheHandlerQuietly()
    {
        DialogRecorder rec;
        int after = 0;
        // Guarded runs the lambda and returns false when AbandonWith stops it. The code after
        // AbandonWith never runs, and its text is recorded once as a message.
        const bool finished = Guarded([&] {
            AbandonWith(QStringLiteral("网络异常操作失败！"));
            ++after;
        });
        QVERIFY(!finished);
        QCOMPARE(after, 0);
        QCOMPARE(rec.texts(), QStringList{QStringLiteral("网络异常操作失败！")});

        int runs = 0;
        // Guard wraps the lambda in a callable that may be called again. Abandon stops each run
        // without recording a message, so the request count stays at the one from AbandonWith.
        auto handler = Guard([&] {
            ++runs;
            Abandon();
        });
        handler();
        handler();
        QCOMPARE(runs, 2);
        QCOMPARE(rec.requests().size(), 1);
        // A lambda that runs to its end makes Guarded return true.
        QVERIFY(Guarded([] {}));
    }

    void quoteKeyIsRefused()
    {
        DialogRecorder rec;
        QLineEdit edit;
        // The shared QuoteRefusal filter swallows the apostrophe key and reports "禁止输入单引号" through
        // Dialogs. The other keys reach the edit unchanged.
        edit.installEventFilter(QuoteRefusal::instance());
        QTest::keyClicks(&edit, QStringLiteral("ab'c"));
        QCOMPARE(edit.text(), QStringLiteral("abc"));
        QCOMPARE(rec.texts(), QStringList{QStringLiteral("禁止输入单引号")});
    }
};

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
