# qpdf 11.3's JSON.hh (Debian 12) defines JSON_array, which holds a std::vector<JSON>, inside JSON while
# JSON is still incomplete; clang instantiates the vector's constexpr destructor there and refuses it in
# C++20 and later (qpdf moved the struct below the class in 11.4). For the clang build, a copy of the
# header with that one struct defined after the class goes first on the include path; the layout is the
# same, so the library links as it is.
set(qpdf_json "/usr/include/qpdf/JSON.hh")
if(QPDF_INCLUDEDIR AND EXISTS "${QPDF_INCLUDEDIR}/qpdf/JSON.hh")
  set(qpdf_json "${QPDF_INCLUDEDIR}/qpdf/JSON.hh")
endif()
file(READ "${qpdf_json}" text)
set(inner "    struct JSON_array: public JSON_value
    {
        JSON_array() :
            JSON_value(vt_array)
        {
        }
        virtual ~JSON_array() = default;
        virtual void write(Pipeline*, size_t depth) const;
        std::vector<JSON> elements;
    };
")
set(outer "struct JSON::JSON_array: public JSON::JSON_value
{
    JSON_array() :
        JSON_value(vt_array)
    {
    }
    virtual ~JSON_array() = default;
    virtual void write(Pipeline*, size_t depth) const;
    std::vector<JSON> elements;
};
")
string(FIND "${text}" "${inner}" at)
string(FIND "${text}" "\n#endif // JSON_HH" end REVERSE)
if(at GREATER_EQUAL 0 AND end GREATER_EQUAL 0)
  string(REPLACE "${inner}" "    struct JSON_array;\n" text "${text}")
  string(REPLACE "\n#endif // JSON_HH" "\n${outer}\n#endif // JSON_HH" text "${text}")
  set(shim "${CMAKE_BINARY_DIR}/qpdf-cxx20")
  file(WRITE "${shim}/qpdf/JSON.hh" "${text}")
  include_directories(BEFORE SYSTEM "${shim}")
endif()
