#!/usr/bin/env bash
# Checks that the library's archive defines no global name but its public functions.
#
#   tools/check-symbols.sh [BUILD_DIR | ARCHIVE]      (default: build/default)
#
# A build folder is installed into a temporary prefix first (cmake --install) and the installed libzblib.a is
# checked; an archive is checked as it is. Run it after merging new code, or let `make test` run it.
#
# Every global symbol defined in the archive must be one of:
# - a public function: a function declared under include/zblib/ (matched by name), at global scope;
# - a name inside namespace zb (zb::...), including its type information, tables and guard variables;
# - a weak or unique instantiation of a C++ standard-library template (std::, __gnu_cxx::), which the
#   compiler emits wherever a template is used and the linker folds together;
# - DW.ref.__gxx_personality_v0: the compiler's shared reference to the C++ exception personality routine
#   (GCC emits it in every position-independent object with unwinding tables; no source name can hold it).
# Anything else is printed, one line each (mangled and readable), and the check fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
target="${1:-$root/build/default}"
if [[ -d "$target" ]]; then
    prefix="$(mktemp -d)"
    trap 'rm -rf "$prefix"' EXIT
    if ! cmake --install "$target" --prefix "$prefix" >"$prefix/install.log" 2>&1; then
        cat "$prefix/install.log" >&2
        echo "check-symbols: cannot install $target" >&2
        exit 2
    fi
    archive="$(find "$prefix" -name libzblib.a | head -n 1)"
else
    archive="$target"
fi
if [[ ! -f "$archive" ]]; then
    echo "check-symbols: no libzblib.a at $target" >&2
    exit 2
fi

# Public names: the functions declared at the start of a line in the public headers.
public_functions=$(grep -hoE '^[A-Za-z_][A-Za-z0-9_:<>\* &]*[ \*&]([A-Za-z_][A-Za-z0-9_]*)\(' "$root"/include/zblib/*.h |
    grep -vE '^(struct|class|enum|constexpr|return|using|typedef) ' | sed -E 's/.*[ \*&]([A-Za-z_][A-Za-z0-9_]*)\($/\1/' |
    sort -u)

# Global defined symbols, mangled, with their type letter.
symbols=$(nm --defined-only -g "$archive" 2>/dev/null | awk 'NF == 3 {print $2 " " $3}' | sort -u)

bad=0
report=""
while read -r kind mangled; do
    [[ -z "$mangled" ]] && continue
    readable=$(c++filt -- "$mangled")
    case "$mangled" in
        _ZN2zb* | _ZNK2zb* | _ZNVK2zb* | _ZNKR2zb* | _ZNR2zb* | _ZNO2zb* | _ZNKO2zb* | _ZT[VISTHW]N2zb* | _ZGVN2zb* | \
            _ZZN2zb* | _ZZNK2zb* | _ZThn*_N2zb* | _ZThn*_NK2zb* | _ZTv*_N2zb* | _ZTCN2zb* | _ZGRN2zb* | _ZT[VIS]2zb*)
            continue ;;
        DW.ref.__gxx_personality_v0)
            continue ;;
    esac
    if [[ "$kind" =~ ^[WVu]$ ]]; then
        case "$mangled" in
            _ZSt* | _ZNSt* | _ZNKSt* | _ZN9__gnu_cxx* | _ZNK9__gnu_cxx* | _ZTVSt* | _ZTISt* | _ZTSSt* | _ZTVNSt* | \
                _ZTINSt* | _ZTSNSt* | _ZZNSt* | _ZZNKSt* | _ZZSt* | _ZGVZNSt* | _ZNSa* | _ZNKSa* | _ZNSs* | _ZNSbI* | _ZNKSt*)
                continue ;;
        esac
    fi
    # A public function: the readable name is NAME(arguments) with NAME declared publicly.
    if [[ "$readable" =~ ^([A-Za-z_][A-Za-z0-9_]*)\( ]] && grep -qxF "${BASH_REMATCH[1]}" <<<"$public_functions"; then
        continue
    fi
    report+="  $kind $mangled    $readable"$'\n'
    bad=$((bad + 1))
done <<<"$symbols"

if ((bad > 0)); then
    echo "check-symbols: $bad global symbol(s) in $archive are neither public functions nor inside namespace zb:" >&2
    printf '%s' "$report" >&2
    exit 1
fi
echo "check-symbols: $(wc -l <<<"$symbols") global symbols in $(basename "$archive"): all public functions or inside zb::"
