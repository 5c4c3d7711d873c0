; Sitter: a target that does nothing but jump to itself. It never dies of its
; own accord, so it shows whether another program can find and kill a
; single word somewhere in the core.

sitter  JMP sitter
