#pragma once

#include <QString>

#include <exception>
#include <string>

// The system's own error: a store failure, bad input or a bad file, or an
// operation the system or the user turned down. Its description is what the
// user reads.
class VellError : public std::exception {
public:
    enum class Kind { database, invalid, refused };

    static VellError database(const QString& text) { return {Kind::database, text}; }
    static VellError invalid(const QString& text) { return {Kind::invalid, text}; }
    static VellError refused(const QString& text) { return {Kind::refused, text}; }

    Kind kind() const { return kind_; }
    const QString& text() const { return text_; }
    QString errorDescription() const;
    const char* what() const noexcept override { return what_.c_str(); }

    friend bool operator==(const VellError& a, const VellError& b) { return a.kind_ == b.kind_ && a.text_ == b.text_; }

private:
    VellError(Kind kind, const QString& text);
    Kind kind_;
    QString text_;
    std::string what_;
};
