/*
 * Loads the recorded Security Check samples from the source tree: command output as UTF-8 text and
 * preference files as parsed property lists. inputs builds a whole SecurityInputs from one sample
 * folder by reading each command's .txt file and each preference's .plist file.
 */
#pragma once

#include "Platform/PropertyList.h"
#include "Security/SecurityInputs.h"
#include "support/TestSupport.h"

#include <QFile>

// The recorded Security Check samples that the built-in self-test uses too.
namespace SecuritySamples {

inline QString path(const QString& name)
{
    return TestSupport::sourcePath(QStringLiteral("src/SelfTest/Samples/Security/") + name);
}

inline QString text(const QString& name)
{
    return QString::fromUtf8(TestSupport::readFile(path(name)));
}

// "good" or "bad": every input the check reads, in that state.
inline SecurityInputs inputs(const QString& set)
{
    const auto file = [&](const char* name) { return set + u'/' + QString::fromLatin1(name); };
    const auto out = [&](const char* name) { return std::optional<QString>(text(file(name) + ".txt")); };
    const auto dict = [&](const char* name) -> std::optional<QVariantMap> {
        // A plist that fails to parse gives nullopt, which is the same result as preferences that
        // could not be read at all.
        const auto v = PropertyList::parse(TestSupport::readFile(path(file(name) + ".plist")));
        if (!v)
            return std::nullopt;
        return v->toMap();
    };
    // The brace list fills SecurityInputs in member order, so the order here must match the
    // struct's fields.
    return {out("firewallGlobal"), out("stealth"),         out("blockAll"),  out("allowSigned"),
            out("fileVault"),      out("gatekeeper"),      out("sip"),       out("disabledServices"),
            out("cups"),           dict("softwareUpdate"), dict("appStore"), dict("nat")};
}

} // namespace SecuritySamples
