// A text field that most schema objects leave empty (descriptions, defaults, checks, collations,
// saved create texts): one pointer while empty instead of a whole string, so tens of thousands
// of columns do not each carry a dozen empty strings. Reads like a std::string.
#pragma once

#include <compare>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// TSparseText keeps its text behind a unique_ptr that is null exactly when the text is empty.
// Every change goes through assign, Edit or Settle, which keep that rule. Every read goes through
// str(), which hands out a shared static empty string in place of a null pointer.
class TSparseText {
 public:
  using size_type = std::string::size_type;
  using const_iterator = std::string::const_iterator;
  static constexpr size_type npos = std::string::npos;

  TSparseText() = default;
  explicit TSparseText(const std::string& Text) { assign(Text); }
  explicit TSparseText(std::string&& Text) { assign(std::move(Text)); }
  TSparseText(const char* Text) { assign(std::string_view(Text)); }
  explicit TSparseText(std::string_view Text) { assign(Text); }
  // Copying goes through assign, so copying an empty value allocates nothing, and copying a
  // non-empty one allocates a separate string that the two objects never share.
  TSparseText(const TSparseText& Other) { assign(Other.str()); }
  // The move takes over the pointer, so the moved-from object is left null, which reads as empty.
  TSparseText(TSparseText&& Other) noexcept = default;
  ~TSparseText() = default;

  TSparseText& operator=(const TSparseText& Other) {
    // Self-assignment is skipped; otherwise the text would be reassigned from a view of itself.
    if (this != &Other) assign(Other.str());
    return *this;
  }
  TSparseText& operator=(TSparseText&& Other) noexcept = default;
  TSparseText& operator=(const std::string& Text) {
    assign(Text);
    return *this;
  }
  TSparseText& operator=(std::string&& Text) {
    assign(std::move(Text));
    return *this;
  }
  TSparseText& operator=(const char* Text) {
    assign(std::string_view(Text));
    return *this;
  }
  TSparseText& operator=(std::string_view Text) {
    assign(Text);
    return *this;
  }

  // The text; a shared empty string while empty.
  const std::string& str() const { return FText ? *FText : Empty(); }
  // These conversions let a TSparseText be passed wherever a const std::string& or
  // std::string_view is expected. The result refers into the owned string, so a later change that
  // empties the value frees what it pointed to.
  operator const std::string&() const { return str(); }
  operator std::string_view() const { return str(); }

  // Only the pointer is tested; this is correct only because the text is never left as an
  // allocated empty string.
  bool empty() const { return !FText; }
  size_type size() const { return FText ? FText->size() : 0; }
  size_type length() const { return size(); }
  const char* c_str() const { return str().c_str(); }
  const char* data() const { return str().data(); }
  // On an empty value this reads the shared empty string, so index 0 gives '\0' just as
  // std::string does.
  char operator[](size_type Index) const { return str()[Index]; }
  char at(size_type Index) const { return str().at(Index); }
  char front() const { return str().front(); }
  char back() const { return str().back(); }
  const_iterator begin() const { return str().begin(); }
  const_iterator end() const { return str().end(); }
  std::string substr(size_type Pos = 0, size_type Count = npos) const {
    return str().substr(Pos, Count);
  }
  // The find family forwards to std::string, so it accepts the same argument kinds: a char, a C
  // string, a std::string or a string_view.
  template <class T>
  size_type find(const T& What, size_type Pos = 0) const {
    return str().find(What, Pos);
  }
  template <class T>
  size_type rfind(const T& What, size_type Pos = npos) const {
    return str().rfind(What, Pos);
  }
  template <class T>
  size_type find_first_of(const T& What, size_type Pos = 0) const {
    return str().find_first_of(What, Pos);
  }
  template <class T>
  size_type find_first_not_of(const T& What, size_type Pos = 0) const {
    return str().find_first_not_of(What, Pos);
  }
  template <class T>
  size_type find_last_not_of(const T& What, size_type Pos = npos) const {
    return str().find_last_not_of(What, Pos);
  }
  int compare(std::string_view Other) const { return str().compare(Other); }
  bool starts_with(std::string_view Prefix) const { return str().starts_with(Prefix); }
  bool starts_with(char C) const { return str().starts_with(C); }
  bool ends_with(std::string_view Suffix) const { return str().ends_with(Suffix); }
  bool ends_with(char C) const { return str().ends_with(C); }

  void clear() { FText.reset(); }
  // Empty input releases the buffer. Otherwise an existing buffer is reused with its capacity, so
  // only the first non-empty assignment allocates. For example, assign("") on "abc" resets the
  // pointer and size() becomes 0.
  void assign(std::string_view Text) {
    if (Text.empty()) FText.reset();
    else if (FText) FText->assign(Text);
    else FText = std::make_unique<std::string>(Text);
  }
  // This works like the string_view overload, but it moves the argument's characters in instead of
  // copying them.
  void assign(std::string&& Text) {
    if (Text.empty()) FText.reset();
    else if (FText) *FText = std::move(Text);
    else FText = std::make_unique<std::string>(std::move(Text));
  }
  // An empty append is skipped because Edit would otherwise allocate an empty string and break the
  // null-when-empty rule.
  TSparseText& operator+=(std::string_view Text) {
    if (!Text.empty()) Edit().append(Text);
    return *this;
  }
  // Appending a char always leaves the text non-empty, so calling Edit without Settle is enough
  // here.
  TSparseText& operator+=(char C) {
    Edit().push_back(C);
    return *this;
  }
  TSparseText& append(std::string_view Text) { return *this += Text; }
  void push_back(char C) { *this += C; }
  // Replace can empty the text, for example replace(0, 3, "") on "abc". It can also run on an
  // empty value, where Edit first allocates a string. Settle then releases the buffer if the
  // result is empty.
  TSparseText& replace(size_type Pos, size_type Count, std::string_view Text) {
    Edit().replace(Pos, Count, Text);
    Settle();
    return *this;
  }
  // Erasing the whole text, which is the default, leaves an empty string that Settle releases.
  TSparseText& erase(size_type Pos = 0, size_type Count = npos) {
    if (FText) FText->erase(Pos, Count);
    Settle();
    return *this;
  }
  // Swapping exchanges the two pointers only; no characters are copied.
  void swap(TSparseText& Other) noexcept { FText.swap(Other.FText); }

  // All comparisons go through str(), so the result depends only on the characters and never on
  // whether a pointer is held.
  friend bool operator==(const TSparseText& A, const TSparseText& B) {
    return A.str() == B.str();
  }
  friend bool operator==(const TSparseText& A, std::string_view B) { return A.str() == B; }
  friend bool operator==(const TSparseText& A, const std::string& B) { return A.str() == B; }
  friend bool operator==(const TSparseText& A, const char* B) {
    return A.str() == std::string_view(B);
  }
  // The sign of compare() is turned into an ordering; for example, "ab" against "b" gives a
  // negative result, so the answer is less.
  friend std::strong_ordering operator<=>(const TSparseText& A, const TSparseText& B) {
    return A.str().compare(B.str()) <=> 0;
  }
  friend std::strong_ordering operator<=>(const TSparseText& A, std::string_view B) {
    return A.str().compare(B) <=> 0;
  }

  // Concatenation yields a plain std::string, not a TSparseText.
  friend std::string operator+(const TSparseText& A, const TSparseText& B) {
    return A.str() + B.str();
  }
  friend std::string operator+(const TSparseText& A, std::string_view B) {
    std::string out = A.str();
    out.append(B);
    return out;
  }
  friend std::string operator+(std::string_view A, const TSparseText& B) {
    std::string out(A);
    out += B.str();
    return out;
  }
  friend std::string operator+(const TSparseText& A, const std::string& B) { return A.str() + B; }
  friend std::string operator+(const std::string& A, const TSparseText& B) { return A + B.str(); }
  // A temporary left operand is appended to in place and then moved out, so a chain such as s + a
  // + b keeps extending one buffer.
  friend std::string operator+(std::string&& A, const TSparseText& B) {
    A += B.str();
    return std::move(A);
  }
  friend std::string operator+(const TSparseText& A, const char* B) { return A.str() + B; }
  friend std::string operator+(const char* A, const TSparseText& B) { return A + B.str(); }
  friend std::string operator+(const TSparseText& A, char B) { return A.str() + B; }
  friend std::string operator+(char A, const TSparseText& B) { return A + B.str(); }
  friend std::ostream& operator<<(std::ostream& Out, const TSparseText& T) { return Out << T.str(); }

 private:
  // A function-local static gives one shared empty string, built on first use.
  static const std::string& Empty() {
    static const std::string empty;
    return empty;
  }
  // Edit allocates an empty string to write into. Each caller must either write something
  // non-empty or call Settle afterwards.
  std::string& Edit() {
    if (!FText) FText = std::make_unique<std::string>();
    return *FText;
  }
  void Settle() {
    if (FText && FText->empty()) FText.reset();
  }
  // Never holds an empty string: empty is no allocation at all.
  std::unique_ptr<std::string> FText;
};

// This free swap is found by argument-dependent lookup when code writes `using std::swap; swap(a,
// b)`.
inline void swap(TSparseText& A, TSparseText& B) noexcept { A.swap(B); }

// A list most objects leave empty (a column's array bounds): one pointer while empty instead of
// a whole vector. Reads like a std::vector.
template <class T>
class TSparseArray {
 public:
  using value_type = T;
  using size_type = typename std::vector<T>::size_type;
  using const_iterator = typename std::vector<T>::const_iterator;

  TSparseArray() = default;
  // The list goes through Assign, so an empty list leaves the pointer null.
  TSparseArray(std::initializer_list<T> Items) { *this = Items; }
  TSparseArray(const TSparseArray& Other) { *this = Other; }
  TSparseArray(TSparseArray&&) noexcept = default;
  TSparseArray& operator=(const TSparseArray& Other) {
    if (this != &Other) Assign(Other.Items());
    return *this;
  }
  TSparseArray& operator=(TSparseArray&&) noexcept = default;
  TSparseArray& operator=(std::initializer_list<T> Items) {
    Assign(std::vector<T>(Items));
    return *this;
  }

  bool empty() const { return !FItems; }
  size_type size() const { return FItems ? FItems->size() : 0; }
  const T& operator[](size_type Index) const { return (*FItems)[Index]; }
  T& operator[](size_type Index) { return (*FItems)[Index]; }
  // Iteration goes through Items(), so begin and end are valid on an empty array and compare
  // equal.
  const_iterator begin() const { return Items().begin(); }
  const_iterator end() const { return Items().end(); }
  void clear() { FItems.reset(); }
  // The first push_back allocates the vector. Nothing here removes single items, so only clear or
  // an empty Assign makes the array empty again.
  void push_back(const T& Item) {
    if (!FItems) FItems = std::make_unique<std::vector<T>>();
    FItems->push_back(Item);
  }
  friend bool operator==(const TSparseArray& A, const TSparseArray& B) {
    return A.Items() == B.Items();
  }

 private:
  // One static empty vector exists per element type T, and it stands in for a null pointer.
  const std::vector<T>& Items() const {
    static const std::vector<T> none;
    return FItems ? *FItems : none;
  }
  void Assign(const std::vector<T>& Items) {
    if (Items.empty()) FItems.reset();
    else FItems = std::make_unique<std::vector<T>>(Items);
  }
  // Never holds an empty vector: empty is no allocation at all.
  std::unique_ptr<std::vector<T>> FItems;
};
