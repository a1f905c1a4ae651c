#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include <random>
#include <windows.h>
#endif

namespace olventra::testing {

using Bytes = std::vector<unsigned char>;

#ifdef _WIN32

// A fresh folder in the temporary folder that stands in as %LOCALAPPDATA% for one test. Only this
// folder, which the fixture created itself, is removed afterwards; the previous value returns.
class TemporaryDataHome
{
public:
    TemporaryDataHome()
    {
        std::random_device random;
        const std::filesystem::path temporary = std::filesystem::temp_directory_path();
        for (int attempt = 0; root_.empty(); ++attempt) {
            if (attempt == 100)
                throw std::runtime_error("no fresh temporary folder");
            const std::filesystem::path candidate = temporary / ("olventra-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate))
                root_ = candidate;
        }
        std::vector<wchar_t> value(32768);
        const DWORD length = ::GetEnvironmentVariableW(variable, value.data(), static_cast<DWORD>(value.size()));
        if (length > 0 && length < value.size())
            saved_ = std::wstring(value.data(), length);
        ::SetEnvironmentVariableW(variable, root_.c_str());
    }

    ~TemporaryDataHome()
    {
        ::SetEnvironmentVariableW(variable, saved_ ? saved_->c_str() : nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    TemporaryDataHome(const TemporaryDataHome&) = delete;
    TemporaryDataHome& operator=(const TemporaryDataHome&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path bankFolder() const { return root_ / "BRIMaudio" / "OLVENTRA"; }
    std::filesystem::path bankFile(int version) const
    {
        return bankFolder() / ("presets.olv" + std::to_string(version));
    }

private:
    static constexpr const wchar_t* variable = L"LOCALAPPDATA";
    std::filesystem::path root_;
    std::optional<std::wstring> saved_;
};

#else

// A fresh folder under /tmp that stands in as $XDG_DATA_HOME for one test. Only this folder,
// which the fixture created itself, is removed afterwards; the previous environment returns.
class TemporaryDataHome
{
public:
    TemporaryDataHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "olventra-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        saveVariable("XDG_DATA_HOME", savedDataHome_);
        saveVariable("HOME", savedHome_);
        ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
    }

    ~TemporaryDataHome()
    {
        restoreVariable("XDG_DATA_HOME", savedDataHome_);
        restoreVariable("HOME", savedHome_);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    TemporaryDataHome(const TemporaryDataHome&) = delete;
    TemporaryDataHome& operator=(const TemporaryDataHome&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path bankFolder() const { return root_ / "BRIMaudio" / "OLVENTRA"; }
    std::filesystem::path bankFile(int version) const
    {
        return bankFolder() / ("presets.olv" + std::to_string(version));
    }

private:
    static void saveVariable(const char* name, std::optional<std::string>& saved)
    {
        if (const char* value = std::getenv(name))
            saved = value;
    }
    static void restoreVariable(const char* name, const std::optional<std::string>& saved)
    {
        if (saved)
            ::setenv(name, saved->c_str(), 1);
        else
            ::unsetenv(name);
    }

    std::filesystem::path root_;
    std::optional<std::string> savedDataHome_;
    std::optional<std::string> savedHome_;
};

#endif

inline void writeFileBytes(const std::filesystem::path& path, const Bytes& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

inline Bytes readFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Names in the folder that contain `part` (leftover temporary files, for example).
inline std::vector<std::string> filesContaining(const std::filesystem::path& folder, const std::string& part)
{
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.find(part) != std::string::npos)
            found.push_back(name);
    }
    return found;
}

} // namespace olventra::testing
