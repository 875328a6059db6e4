// Our PDUs against an independent codec (python-gammu): what we send decodes there
// to the same number and text, and the SMS-DELIVER that it builds we read back.
// Skips itself where the module is not installed; any other silence of the codec fails.
#include "sms/pdu.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// Characters whose GSM default-alphabet code equals their ASCII code, plus the two
// that are mapped ("@" and "_"): what the system's texts are made of.
const QString kAlphabet = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                         "abcdefghijklmnopqrstuvwxyz !\"#%&'()*+,-./:;<=>?@_");

QString randomText(QRandomGenerator& rng, int length) {
    QString t;
    for (int i = 0; i < length; ++i)
        t.append(kAlphabet[rng.bounded(static_cast<int>(kAlphabet.size()))]);
    return t;
}

// The other codec's answer to a request, or why there is none.
struct OtherAnswer {
    bool missing = false; // python-gammu is not installed: nothing to compare with
    QString failure;      // the codec ran and did not answer
    QJsonObject answer;
};

OtherAnswer otherCodec(const QJsonObject& request) {
    const QString debianPython = QStringLiteral("/usr/bin/python3");
    QProcess p;
    p.start(QFile::exists(debianPython) ? debianPython : QStringLiteral("python3"),
            {QStringLiteral(TIRVAL_FIXTURES "/gammu_pdu.py")});
    if (!p.waitForStarted(10000))
        return {true, {}, {}}; // without Python there is no python-gammu either
    p.write(QJsonDocument(request).toJson());
    p.closeWriteChannel();
    if (!p.waitForFinished(60000))
        return {false, QStringLiteral("no answer within 60 s"), {}};
    const QString said = QString::fromUtf8(p.readAllStandardError());
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 77)
        return {true, {}, {}}; // the script's word for a missing module
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {false, QStringLiteral("exit code %1: %2").arg(p.exitCode()).arg(said), {}};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &error);
    if (!doc.isObject())
        return {false, QStringLiteral("not a JSON object: ") + error.errorString(), {}};
    return {false, {}, doc.object()};
}

TEST(PduIndependent, AgreesWithAnotherCodecBothWays) {
    QRandomGenerator rng(20261214);
    struct Case {
        QString text;
        QString number;
        QString country;
    };
    std::vector<Case> cases{{"S", "9161234567", "+7"},
                            {"hello", "9161234567", "+7"},
                            {"W192.168.1.10", "9031112233", " +7"},
                            {"@_@_", "9161234567", "+7"},
                            {"", "9161234567", "+7"},
                            {randomText(rng, 160), "9161234567", "+7"},
                            {"12345678", "4912345678", "+49"}};
    for (int i = 0; i < 40; ++i)
        cases.push_back({randomText(rng, rng.bounded(1, 161)),
                         "9" + QString::number(rng.bounded(100000000, 999999999)), "+7"});

    QJsonArray decode;
    QJsonArray deliver;
    for (const Case& c : cases) {
        const pdu::Submit s = pdu::buildSubmit(c.text, c.number, c.country);
        ASSERT_TRUE(s.ok()) << c.text.toStdString();
        decode.append(QString::fromLatin1(s.pdu));
        if (c.country.trimmed() == QLatin1String("+7"))
            for (const char* centre : {"+79168999100", "+7916899910"}) // both layouts
                deliver.append(
                    QJsonObject{{"centre", centre}, {"number", "+7" + c.number}, {"text", c.text}});
    }
    const OtherAnswer other = otherCodec({{"decode", decode}, {"deliver", deliver}});
    if (other.missing)
        GTEST_SKIP() << "python-gammu is not installed";
    ASSERT_EQ(other.failure, QString()) << other.failure.toStdString();
    const QJsonObject& answer = other.answer;

    const QJsonArray decoded = answer["decoded"].toArray();
    ASSERT_EQ(decoded.size(), static_cast<qsizetype>(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        const QJsonObject o = decoded[static_cast<qsizetype>(i)].toObject();
        const QString country = cases[i].country.trimmed().mid(1);
        EXPECT_EQ(o["number"].toString(), "+" + country + cases[i].number);
        EXPECT_EQ(o["text"].toString(), cases[i].text);
    }

    const QJsonArray delivered = answer["delivered"].toArray();
    ASSERT_EQ(delivered.size(), deliver.size());
    for (qsizetype i = 0; i < delivered.size(); ++i) {
        const QByteArray line = delivered[i].toString().toLatin1();
        const QJsonObject sent = deliver[i].toObject();
        const pdu::Decoded text = pdu::decodePduText(line);
        ASSERT_TRUE(text.ok()) << line.constData() << " " << text.error.toStdString();
        EXPECT_EQ(text.value, sent["text"].toString()) << line.constData();
        EXPECT_EQ(pdu::senderDigits(line).value, sent["number"].toString().mid(1));
        EXPECT_TRUE(pdu::senderIsSim(line, sent["number"].toString().mid(2)));
    }
}

} // namespace
