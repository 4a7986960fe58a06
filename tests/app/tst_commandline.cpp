// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of the four programs, by the same rules and without a display: a refused
// command line says "program: what is wrong" and the usage hint and exits 2; a replay that is
// not a recording exits 1 with its line; help exits 0. The rules are shared, so each is tried
// in one program, and each program's own checks in it. Beside them: the window without a
// display, the simulated card's console, and the man pages that name every option.

#include "testfile.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class tst_CommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(writeTestFile(m_dir.filePath(QStringLiteral("bad.csv")), "time_s\n"));
    }

    void refused_beforeAnyDisplay_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");
        const QString app = QStringLiteral(ESKIN_APP);
        const QString sim = QStringLiteral(ESKIN_CARD_SIM);
        const QString rec = QStringLiteral(ESKIN_RECORD);
        const QString ana = QStringLiteral(ESKIN_ANALYSE);
        const QString bad = m_dir.filePath(QStringLiteral("bad.csv"));
        const QStringList out{"--port", "p", "--output", "-"};
        const auto row = [](const char *name, const QString &program, const QStringList &arguments,
                            int code, const QString &says) {
            QTest::newRow(name) << program << arguments << code << says;
        };
        row("unknown option", app, {"--bogus"}, 2, "Unknown option 'bogus'.");
        row("Qt's own options pass", app, {"-style", "fusion", "--x"}, 2, "Unknown option 'x'.");
        // A word after one dash is one option, named as given, never a bundle of letters.
        row("one-dash word", app, {"-reverse", "-simulate"}, 2,
            "unknown option '-simulate'; did you mean '--simulate'?");
        row("one-dash unknown word", rec, {"-bogus"}, 2, "unknown option '-bogus'");
        row("a value with a dash is a value", sim, {"--seed", "-5"}, 2,
            "--seed: not a whole number from 0 to");
        row("version with a stray argument", app, {"--version", "extra"}, 2,
            "unexpected argument: extra");
        row("help with a stray argument", rec, {"--help", "stray"}, 2,
            "unexpected argument: stray");
        row("missing value", sim, {"--replay"}, 2, "Missing value after '--replay'.");
        row("stray argument", rec, out + QStringList{"--frames", "5", "extra"}, 2,
            "unexpected argument: extra");
        row("help", app, {"--help"}, 0, "");
        row("app speed nan", app, {"--replay", bad, "--speed", "nan"}, 2,
            "--speed: not a number from 0.01 to 100: nan");
        row("app loop alone", app, {"--loop"}, 2, "--loop needs --replay");
        row("app replay and simulate", app, {"--replay", bad, "--simulate"}, 2,
            "--replay and --simulate cannot be used together");
        for (const char *live : {"--simulate", "--open"})
            row(live, app, {"--review", bad, live}, 2,
                QStringLiteral("--review and %1 cannot be used together").arg(live));
        row("app review and replay", app, {"--replay", bad, "--review", bad}, 2,
            "--review and --replay cannot be used together");
        row("app language", app, {"--language=EN"}, 2,
            "unknown language \"EN\" for --language: use zh or en");
        row("app language, separate value", app, {"--language", "fr"}, 2,
            "unknown language \"fr\" for --language: use zh or en");
        row("app not a recording", app, {"--replay", bad}, 1, bad + ":1: ");
        row("sim speed alone", sim, {"--speed", "2"}, 2, "--speed needs --replay");
        row("sim speed inf", sim, {"--replay", bad, "--speed", "inf"}, 2, "--speed: ");
        row("sim 17 sensors", sim, {"--sensors", "17"}, 2, "--sensors: ");
        row("sim frequency index 5", sim, {"--frequency", "5"}, 2, "--frequency: ");
        row("sim split without delay", sim, {"--split", "7"}, 2, "--split: ");
        row("sim seed", sim, {"--seed", "abc"}, 2, "--seed: not a whole number from 0 to");
        row("sim not a recording", sim, {"--replay", bad}, 1, bad + ":1: ");
        const QString required = "--port and --output (or --serve, --mqtt, or --from-mqtt "
                                 "instead of --port) are required";
        row("rec no port", rec, {"--frames", "5"}, 2, required);
        row("rec serve malformed", rec, {"--port", "p", "--serve", "127.0.0.1:"}, 2,
            "--serve: not [ADDRESS:]PORT: 127.0.0.1:");
        row("app serve malformed", app, {"--serve", "x:y"}, 2, "--serve: not [ADDRESS:]PORT: x:y");
        row("rec no output", rec, {"--port", "p", "--frames", "5"}, 2, required);
        row("rec mqtt malformed", rec, {"--port", "p", "--mqtt", "mqtt://host"}, 2,
            "--mqtt: not mqtt[s]://[USER@]HOST[:PORT]/PREFIX (no PREFIX): mqtt://host");
        row("rec mqtt password", rec, {"--port", "p", "--mqtt", "mqtt://eskin:s3cret@host/lab"}, 2,
            "--mqtt: the URL holds a password; give it in ESKIN_MQTT_PASSWORD or in a file");
        row("rec mqtt wildcard", rec, {"--port", "p", "--mqtt", "mqtt://host/lab/+"}, 2,
            "--mqtt: not mqtt[s]://[USER@]HOST[:PORT]/PREFIX (+ in the PREFIX of a stream to "
            "publish)");
        row("rec from-mqtt and port", rec, {"--from-mqtt", "mqtt://h/a", "--port", "p"}, 2,
            "--from-mqtt and --port cannot be used together");
        row("rec from-mqtt wildcard frames", rec,
            {"--from-mqtt", "mqtt://h/lab/+", "--output", "d", "--frames", "5"}, 2,
            "with + in the PREFIX of --from-mqtt, --output names a folder");
        row("rec from-mqtt unreachable", rec,
            {"--from-mqtt", "mqtt://127.0.0.1:1/lab/+", "--output", m_dir.filePath("d")}, 1,
            "eskin-record: cannot connect to the MQTT broker 127.0.0.1:1: Connection refused");
        row("rec from-mqtts unreachable", rec,
            {"--from-mqtt", "mqtts://127.0.0.1:1/lab/x", "--output", m_dir.filePath("x.csv")}, 1,
            "eskin-record: cannot connect to the MQTT broker 127.0.0.1:1: Connection refused");
        row("rec password file missing", rec,
            {"--port", "p", "--mqtt", "mqtt://h/a", "--mqtt-password-file", "/nonexistent"}, 1,
            "eskin-record: cannot read /nonexistent: No such file or directory");
        row("app mqtt malformed", app, {"--mqtt", "http://h/a"}, 2,
            "--mqtt: not mqtt[s]://[USER@]HOST[:PORT]/PREFIX (not a URL of the scheme mqtt or "
            "mqtts): http://h/a");
        row("app cafile alone", app, {"--mqtt-cafile", "ca.pem"}, 2, "--mqtt-cafile needs --mqtt");
        row("rec no limit", rec, out, 2, "give one of --seconds and --frames");
        row("rec two limits", rec, out + QStringList{"--frames", "5", "--seconds", "1"}, 2,
            "give one of --seconds and --frames, not both");
        row("rec frequency 30", rec, out + QStringList{"--frames", "5", "--frequency", "30"}, 2,
            "--frequency: not one of 10, 20, 50, 100, 200: 30");
        row("rec no frames", rec, out + QStringList{"--frames", "0"}, 2, "--frames: ");
        row("rec negative time", rec, out + QStringList{"--seconds", "-1"}, 2, "--seconds: ");
        row("ana no recording", ana, {"--threshold", "600"}, 2, "missing FILE");
        row("ana two recordings", ana, {bad, "b.csv"}, 2, "unexpected argument: b.csv");
        row("ana threshold 0", ana, {bad, "--threshold", "0"}, 2,
            "--threshold: not a whole number from 1 to 56755: 0");
        row("ana not a recording", ana, {bad}, 1, bad + ":1: ");
        row("rec quiet progress", rec, out + QStringList{"--seconds", "1", "--quiet", "--progress"},
            2, "--progress and --quiet cannot be used together");
    }

    void refused_beforeAnyDisplay()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, says);
        // A windowed application object would fail here for want of a display.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), code);
        const QString name = QFileInfo(program).fileName();
        const QString error = QString::fromLocal8Bit(process.readAllStandardError());
        const QByteArray output = process.readAllStandardOutput();
        // No card, no window, no terminal: only help prints.
        QCOMPARE(output.startsWith("Usage: " + name.toLocal8Bit() + " [options]"), code == 0);
        QVERIFY2(error.contains(says), qPrintable(error));
        QVERIFY(!error.contains(QLatin1String("s3cret"))); // a password is never repeated
        if (code == 2)
            QVERIFY2(
                error.startsWith(name + QStringLiteral(": ") + says) &&
                    error.endsWith(
                        QStringLiteral("\nTry '%1 --help' for more information.\n").arg(name)) &&
                    error.count(u'\n') == 2,
                qPrintable(error));
    }

    void noDisplay_saysSoAndExitsOne_data()
    {
        QTest::addColumn<QString>("display");
        QTest::newRow("DISPLAY not set") << QString();
        QTest::newRow("display not there") << QStringLiteral(":987");
    }
    // A valid command line without a display: what to do instead of Qt's abort.
    void noDisplay_saysSoAndExitsOne()
    {
        QFETCH(QString, display);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        if (display.isEmpty())
            environment.remove(QStringLiteral("DISPLAY"));
        else
            environment.insert(QStringLiteral("DISPLAY"), display);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(ESKIN_APP), {"--simulate"});
        QVERIFY(process.waitForFinished(20000));
        const QString error = QString::fromLocal8Bit(process.readAllStandardError());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(error.startsWith(QStringLiteral("electronic-skin: no display found (")) &&
                     error.contains(QStringLiteral("xvfb-run -a electronic-skin")) &&
                     error.count(u'\n') == 2,
                 qPrintable(error));
    }

    void cardConsole_namesAnUnknownCommand_andListsTheCommands_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("a word") << "explode";
        QTest::newRow("a word with a number") << "explode 3";
        QTest::newRow("a word with on") << "explode on";
    }
    void cardConsole_namesAnUnknownCommand_andListsTheCommands()
    {
        QFETCH(QString, line);
        QProcess card;
        card.start(QStringLiteral(ESKIN_CARD_SIM), {"--no-stream"});
        QVERIFY(card.waitForStarted());
        card.write((line + QStringLiteral("\nquit\n")).toLocal8Bit());
        QVERIFY(card.waitForFinished(20000));
        QCOMPARE(card.exitCode(), 0);
        const QString error = QString::fromLocal8Bit(card.readAllStandardError());
        // A debug build prints the card's diagnostics there too.
        QVERIFY2(error.contains(QStringLiteral(
                     "unknown command: explode (commands: silent, refuse, full, stream, corrupt, "
                     "split, sensors, frequency, capacity, hangup, reconnect, help, quit)\n")),
                 qPrintable(error));
    }

    void manPage_namesEveryOption_data()
    {
        QTest::addColumn<QString>("program");
        for (const char *program : {ESKIN_APP, ESKIN_CARD_SIM, ESKIN_RECORD, ESKIN_ANALYSE})
            QTest::newRow(qPrintable(QFileInfo(program).fileName())) << QString(program);
    }
    void manPage_namesEveryOption()
    {
        QFETCH(QString, program);
        QProcess process;
        process.start(program, {"--help"});
        QVERIFY(process.waitForFinished(20000));
        const QString help = QString::fromLocal8Bit(process.readAllStandardOutput());
        QFile page(QStringLiteral(ESKIN_MAN_DIR "/%1.1.in").arg(QFileInfo(program).fileName()));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString options = QString::fromUtf8(page.readAll()).section(".SH OPTIONS", 1);
        const QRegularExpression option(QStringLiteral("^\\s+(?:-\\S, )?(--[a-z-]+)"),
                                        QRegularExpression::MultilineOption);
        QStringList missing;
        int named = 0;
        for (const QRegularExpressionMatch &found : option.globalMatch(help)) {
            ++named;
            QString roff = found.captured(1);
            if (!options.contains(roff.replace(u'-', QLatin1String("\\-"))))
                missing << found.captured(1);
        }
        QVERIFY(named >= 5); // help, help-all, version and at least two of its own
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u' ')));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
