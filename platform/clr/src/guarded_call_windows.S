/* GuardedCall(proc, context): calls proc(context) in a frame whose
 * exception handler is SectionExceptionHandler (guarded_section.cpp), the
 * frame-based handler mingw-w64's g++ cannot declare in C++ (it has no
 * __try/__except). Returns 1 when proc returned; 0 when the handler ended
 * the call by unwinding to GuardedCallLanding, which the unwinder enters
 * with this frame's registers restored and RAX = 0. x86-64 Windows only. */
        .text
        .globl  GuardedCall
        .globl  GuardedCallLanding
        .def    GuardedCall; .scl 2; .type 32; .endef
        .seh_proc GuardedCall
GuardedCall:
        pushq   %rbp
        .seh_pushreg %rbp
        movq    %rsp, %rbp
        .seh_setframe %rbp, 0
        subq    $32, %rsp
        .seh_stackalloc 32
        .seh_endprologue
        .seh_handler SectionExceptionHandler, @except
        movq    %rcx, %rax
        movq    %rdx, %rcx
        callq   *%rax
        movl    $1, %eax
        jmp     1f
GuardedCallLanding:
        xorl    %eax, %eax
1:
        /* The epilogue the unwinder recognises: add to RSP, pop, ret. */
        addq    $32, %rsp
        popq    %rbp
        ret
        .seh_endproc
