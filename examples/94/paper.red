;redcode-94
;name    Origami
;author  The Zun developers
; A paper: it copies itself step words further on, starts a process in the
; copy, moves its target on by another step and copies itself again, for
; ever. Each copy does the same, so the core fills with copies, and killing
; some of them leaves the others running.
;
; One word holds both pointers of the copy loop: its A-field points at the
; word to copy and its B-field at where it goes, and MOV.I }ptr, >ptr moves
; both on by one after each word ('}' post-increments the A-field, '>' the
; B-field).
;assert CORESIZE >= 2 * (last - paper)

step    EQU  3044
len     EQU  (last-paper)

paper   MOV.AB #len, count        ; the words to copy
        MOV.F  home, ptr          ; from this paper to `step` words further on
loop    MOV.I  }ptr, >ptr         ; one word, and both pointers move on
        DJN.B  loop, count
        SUB.AB #len, ptr          ; back to the copy's first word
        SPL    @ptr               ; a process for the copy
        ADD.AB #step, home        ; the next copy lands one step further
        JMP    paper
ptr     DAT    0, 0
home    DAT    paper-ptr, paper-ptr+step
count   DAT    #0, #0
last
