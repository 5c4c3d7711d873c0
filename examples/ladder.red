;redcode-88
;name    Ladder
;author  The Zun project
; Ladder: starts a number of imps, one after another, each a process of its
; own that copies its word one word ahead for ever. One SPL per imp and one
; imp per SPL are written with FOR blocks; each imp has a label of its own
; (imp01, imp02, ...), made by gluing the counter onto the word "imp".

imps    EQU  3
;assert imps >= 1 && imps <= 9

i       FOR  imps
        SPL  imp&i                ; a new process at imp number i
        ROF
        JMP  imp01                ; this process becomes an imp too

i       FOR  imps
imp&i   MOV  0, 1
        ROF
