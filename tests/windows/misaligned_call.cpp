#include "tests/windows/misaligned_call.h"

// The frame: the caller's EBP, ESI and EDI saved; then room for the arguments below the current
// stack, rounded down to 16 bytes and raised by the offset; the arguments copied there; the call;
// and the caller's stack back from EBP (cdecl: the callee leaves its arguments).
asm(R"(
    .text
    .globl _callWithStackOffset
    .def _callWithStackOffset; .scl 2; .type 32; .endef
_callWithStackOffset:
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    pushl %edi
    movl 12(%ebp), %esi
    movl 16(%ebp), %ecx
    leal 64(,%ecx,4), %eax
    movl %esp, %edi
    subl %eax, %edi
    andl $-16, %edi
    addl 20(%ebp), %edi
    movl %edi, %esp
    cld
    rep movsl
    movl 8(%ebp), %eax
    call *%eax
    leal -8(%ebp), %esp
    popl %edi
    popl %esi
    popl %ebp
    ret

    .globl _stackPointerAtCall
    .def _stackPointerAtCall; .scl 2; .type 32; .endef
_stackPointerAtCall:
    leal 4(%esp), %eax
    ret
)");
